#!/usr/bin/env bash
# Makes the game's screenshot (packaging/screenshot.png) from its own window:
# starts a private Xvfb, starts the game in it with the window at +0+0, waits
# until the introduction stands still in the window, takes the window with
# xwd and writes its 640 x 400 pixels as a PNG, the same bytes every time (no
# dates; the writer is tools/make_icon.py's). The introduction has no clock
# and no cursor, so the picture depends only on the game.
#
# Usage: tools/make_screenshot.sh [PROGRAM [OUTPUT]]
#   PROGRAM defaults to build/default/nightledger, OUTPUT to
#   packaging/screenshot.png. The package check makes it again from the
#   packaged program and compares.
# Needs Xvfb, xdotool and xwd (bash tools/deps.sh test installs them).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$(realpath "${1:-$root/build/default/nightledger}")
output=$(realpath -m "${2:-$root/packaging/screenshot.png}")
PATIENCE_S=30

fail() {
  echo "screenshot: $*" >&2
  exit 1
}
for tool in Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps.sh test installs it)"
done
[[ -x $program ]] || fail "no program at $program (build it first)"

scratch=$(mktemp -d)
xvfb_pid="" game_pid=""
# Ends what this script started, whatever their exit statuses.
finish() {
  local pid
  for pid in $game_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' INT TERM

# The server picks a free display itself and writes its number when ready.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t "$PATIENCE_S" number <"$scratch/display" || fail "Xvfb did not start"
export DISPLAY=":$number"

"$program" -geometry +0+0 >/dev/null 2>"$scratch/game.err" &
game_pid=$!

# Polls (no fixed waits): first for the game's window, then for a picture
# that is not blank and is the same in three captures running.
deadline=$((SECONDS + PATIENCE_S))
window=""
while [[ -z $window ]]; do
  ((SECONDS < deadline)) || fail "the game showed no window: $(cat "$scratch/game.err")"
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended: $(cat "$scratch/game.err")"
  window=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] || sleep 0.05
done

same=0
previous=""
while ((same < 3)); do
  ((SECONDS < deadline)) || fail "the window's picture did not settle"
  xwd -silent -id "$window" >"$scratch/window.xwd" || fail "xwd could not take the window"
  status=0
  python3 - "$root/tools" "$scratch/window.xwd" "$scratch/window.png" <<'EOF' || status=$?
import struct, sys
sys.path.insert(0, sys.argv[1])
from make_icon import png_bytes

data = open(sys.argv[2], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, _, pixmap_format, depth, width, height = fields[:6]
byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
masks, colour_entries = fields[14:17], fields[19]
if pixmap_format != 2 or bits_per_pixel != 32 or depth != 24:
    sys.exit(f"unexpected capture: format {pixmap_format}, {bits_per_pixel} bits per pixel, depth {depth}")
if (width, height) != (640, 400):
    sys.exit(f"the window is {width} x {height}, not 640 x 400")
shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
pixels_at = header_size + 12 * colour_entries
order = "<" if byte_order == 0 else ">"
rows = []
for y in range(height):
    line = data[pixels_at + y * bytes_per_line: pixels_at + y * bytes_per_line + 4 * width]
    values = struct.unpack(f"{order}{width}I", line)
    rows.append([tuple((value & mask) >> shift for mask, shift in zip(masks, shifts)) for value in values])
if len({pixel for row in rows for pixel in row}) < 2:
    sys.exit(3)  # blank: nothing drawn yet
open(sys.argv[3], "wb").write(png_bytes(rows))
EOF
  ((status == 3)) && continue
  ((status == 0)) || fail "could not read the capture"
  current=$(sha256sum <"$scratch/window.png")
  if [[ $current == "$previous" ]]; then
    same=$((same + 1))
  else
    same=1
    previous=$current
  fi
done
cp "$scratch/window.png" "$output"
echo "screenshot: $output"
