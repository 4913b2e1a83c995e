#!/usr/bin/env bash
# Builds the Debian package: installs what is missing (the build set only, no
# test tools), builds the game alone with Debian's flags (dpkg-buildflags,
# hardening=+all) in a fresh build/package, makes the .deb with CPack
# (Depends computed by dpkg-shlibdeps) and checks it with lintian. Leaves
# build/nightledger_*.deb, or OUT_DIR/nightledger_*.deb when given.
#
# The .deb is the same, byte for byte, whatever the folder, the clock and the
# umask: the source folder is mapped to "." in the debug info (which the
# Build ID hashes), every time stamp is SOURCE_DATE_EPOCH (the last commit's
# time unless set) and the modes are fixed by the install rules.
#
# Usage: tools/package.sh [--no-lintian] [OUT_DIR]
#   --no-lintian  for tools/check_package.sh, which runs lintian itself
# Install it with:   sudo apt install ./build/nightledger_*.deb
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
lintian=true
if [[ ${1:-} == --no-lintian ]]; then
  lintian=false
  shift
fi
out=$(realpath -m "${1:-$root/build}")

bash tools/deps.sh build

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    { echo "package: not a git checkout; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

# dpkg-buildflags maps the current folder, the source root, to "."; CMake
# reads CXXFLAGS and LDFLAGS from the environment on a first configure and,
# as debhelper does, gets the preprocessor's flags with the compiler's.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# The build folder is inside the source root, so this one map covers both.
[[ " $CXXFLAGS " == *" -ffile-prefix-map=$root=. "* ]] || CXXFLAGS+=" -ffile-prefix-map=$root=."
export CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS

build=$root/build/package
rm -rf "$build"
mkdir -p "$build"
# GoogleTest and Google Benchmark are forbidden to CMake here: a package
# build that reached for them would fail on every machine, not only on one
# that lacks them.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DNIGHTLEDGER_TESTS=OFF -DNIGHTLEDGER_BENCHMARKS=OFF -DNIGHTLEDGER_HARDENING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
# Every compile line is kept for blhc, which checks that each has the flags.
cmake --build "$build" -j 2 -v --target nightledger nightledger_documents >"$build/build.log" 2>&1 ||
  { tail -n 50 "$build/build.log" >&2; exit 1; }

mkdir -p "$out"
rm -f "$out"/nightledger_*.deb
# CPack gives the .deb's own members (debian-binary, control.tar.gz,
# data.tar.gz) the modes of the files it writes for them.
(umask 022 && cpack --config "$build/CPackConfig.cmake" -B "$out") >"$build/cpack.log" 2>&1 ||
  { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$out"/nightledger_*.deb)
echo
dpkg-deb --field "$deb" Package Version Section Depends
if $lintian; then
  echo
  echo "lintian:"
  lintian --fail-on error,warning "$deb"
fi
echo
echo "Package: $deb"
echo "Install it with: sudo apt install $deb"
