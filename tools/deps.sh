#!/usr/bin/env bash
# Installs the Debian packages the build, the game, the package and the tests
# need, if any are missing. Sourced or run by tools/play.sh and tools/test.sh.
#
# As root the missing packages are installed with apt-get; anyone else is
# told the exact command to run and the script stops.
set -euo pipefail

NIGHTLEDGER_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  freeglut3-dev libglew-dev libglu1-mesa-dev libx11-dev libxext-dev libxtst-dev libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri xfonts-base xdotool x11-apps x11-utils x11-xserver-utils
  fonts-pc fonts-pc-extra python3
  dpkg-dev lintian desktop-file-utils appstream man-db
  clang libclang-rt-14-dev clang-format gnuplot-nox
  libncurses-dev tmux strace
  openbox wmctrl
)

missing=()
for package in "${NIGHTLEDGER_PACKAGES[@]}"; do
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
