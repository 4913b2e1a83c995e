#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds the game in the
# default preset, makes the .deb with CPack (Depends computed by
# dpkg-shlibdeps) and checks it with lintian. Leaves build/nightledger_*.deb.
#
# Install it with:   sudo apt install ./build/nightledger_*.deb
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target nightledger nightledger_documents

rm -f build/nightledger_*.deb
cpack --config build/default/CPackConfig.cmake -B build
deb=$(ls build/nightledger_*.deb)
echo
dpkg-deb --field "$deb" Package Version Section Depends
echo
echo "lintian:"
lintian --fail-on error "$deb"
echo
echo "Package: $deb"
echo "Install it with: sudo apt install ./$deb"
