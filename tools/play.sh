#!/usr/bin/env bash
# Installs what is missing (the build set only), builds the game alone
# (preset play: no tests, no benchmarks) and starts it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash tools/deps.sh build
cmake --preset play >/dev/null
cmake --build --preset play -j 2 --target nightledger
exec "$root/build/play/nightledger" "$@"
