#!/usr/bin/env bash
# Installs the Debian packages a task needs, if any are missing:
#
#   tools/deps.sh build   building, playing and packaging the game
#                         (tools/play.sh, tools/package.sh)
#   tools/deps.sh web     building the game for the browser and serving it
#                         (tools/play-web.sh): the build set, emscripten and
#                         Python
#   tools/deps.sh test    the same as build and web, and everything the tests
#                         need: GoogleTest, Google Benchmark, Xvfb, the
#                         window manager, tmux, clang, pmccabe, the package
#                         check's tools, Chromium for the page's tests
#                         (tools/test.sh)
#
# Without an argument it installs the test set. As root the missing packages
# are installed with apt-get; anyone else is told the exact command to run
# and the script stops.
set -euo pipefail

BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  freeglut3-dev libglew-dev libglu1-mesa-dev libx11-dev libxext-dev libxtst-dev libsdl2-dev libncurses-dev
  libspeechd-dev
  dpkg-dev lintian
)
# emscripten brings its own clang, binaryen and Node.js; Python serves.
WEB_PACKAGES=(
  emscripten python3
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev python3
  xvfb xauth libgl1-mesa-dri xfonts-base xdotool x11-apps x11-utils x11-xserver-utils
  fonts-pc fonts-pc-extra
  desktop-file-utils appstream man-db devscripts blhc diffoscope-minimal
  clang libclang-rt-14-dev clang-format gnuplot-nox
  tmux strace pmccabe
  speech-dispatcher espeak-ng
  openbox wmctrl weston xwayland
  chromium
)

case ${1:-test} in
  build) wanted=("${BUILD_PACKAGES[@]}") ;;
  web) wanted=("${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}") ;;
  test) wanted=("${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: tools/deps.sh [build|web|test]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "Nightledger needs these Debian packages, which are not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  echo "then run this command again." >&2
  exit 1
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${missing[@]}"
