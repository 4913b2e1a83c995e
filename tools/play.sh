#!/usr/bin/env bash
# Installs what is missing, builds the game (default preset) and starts it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target nightledger
exec "$root/build/default/nightledger" "$@"
