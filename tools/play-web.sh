#!/usr/bin/env bash
# Builds the game for the browser and serves it on this machine: installs
# what is missing (Debian packages), builds the web preset, then serves
# build/web/site/ on 127.0.0.1:8080 with the two headers its threads need,
# until Ctrl+C.
#
# Usage: tools/play-web.sh [--port N]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

port=8080
if [[ ${1:-} == --port ]]; then
  port=${2:?usage: tools/play-web.sh [--port N]}
fi

bash tools/deps.sh web
# emscripten's compiler finds its own JavaScript modules through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
cmake --preset web
cmake --build --preset web -j 2

echo
echo "Open the address below in Chromium or Firefox; Ctrl+C stops the server."
echo "The folder build/web/site/ can be put as it is on any static web host."
exec python3 tools/serve_web.py build/web/site --port "$port"
