#!/usr/bin/env bash
# Measures what a window manager's maximise and full screen cost the game, on
# the real program under openbox in a private Xvfb, at the first command line
# (its countdown running):
#   1. windowed, as started;
#   2. after a maximise request (as the title-bar button or wmctrl asks it);
#   3. after Alt+Enter from there (full screen);
#   4. after four more Alt+Enter (back to the window) and an un-maximise;
#   5. after the window's size hints are deleted (as for a manager that
#      ignores them) and a maximise request: the manager maximises.
# For each: the whole process's CPU (percent of one core), the configure
# notifications the window received per second (a game that keeps asking for
# its size, refused, gets one per request), and the window's size and
# _NET_WM_STATE at the end.
#
# Usage: tools/measure_window_manager.sh [game binary] [seconds per figure]
# Defaults: build/default/nightledger, 10 s. Needs openbox, wmctrl, xdotool,
# xev and xprop (tools/deps.sh installs them).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=${1:-$root/build/default/nightledger}
seconds=${2:-10}
[[ -x $binary ]] || { echo "no game binary at $binary" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid="" manager_pid="" game_pid=""
cleanup() {
  local pid
  for pid in "$game_pid" "$manager_pid" "$xvfb_pid"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it once it accepts
# connections.
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 number <&"$ready" || { echo "could not start Xvfb" >&2; exit 1; }
exec {ready}>&-
export DISPLAY=":$number"

openbox --replace --sm-disable >/dev/null 2>&1 &
manager_pid=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }

"$binary" >/dev/null 2>"$work/game.err" &
game_pid=$!
window=$(xdotool search --sync --limit 1 --class '^Nightledger$')
xdotool windowfocus --sync "$window"
# The introduction, the title page, then the command line: a digit is
# nothing on the command line, so extra presses do no harm.
for _ in 1 2 3; do
  xdotool key 1
  sleep 2
done

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }

measure() {
  local name=$1 before after configures
  sleep 1  # let the change settle before the figure starts
  timeout "$seconds" xev -id "$window" -event structure >"$work/events" 2>/dev/null || true &
  local watcher=$!
  before=$(cpu_ticks)
  sleep "$seconds"
  after=$(cpu_ticks)
  wait "$watcher" || true
  configures=$(grep -c '^ConfigureNotify' "$work/events" || true)
  local size state
  size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w " x " h }')
  state=$(xprop -id "$window" _NET_WM_STATE | sed 's/.*= *//; s/_NET_WM_STATE_//g; s/.*not found.*//')
  awk -v name="$name" -v ticks=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
    -v configures="$configures" -v size="$size" -v state="${state:+($state)}" \
    'BEGIN { printf "%-33s CPU %5.1f %%   configure events %5.1f /s   window %s %s\n", name, ticks * 100 / hz / s, configures / s, size, state }'
}

echo "game: $binary"
measure "windowed, command line"
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
measure "maximise requested"
xdotool key alt+Return
measure "then Alt+Enter"
xdotool key alt+Return alt+Return alt+Return alt+Return
wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
measure "4 x Alt+Enter, un-maximised"
xprop -id "$window" -remove WM_NORMAL_HINTS
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
measure "no size hints, maximise requested"
