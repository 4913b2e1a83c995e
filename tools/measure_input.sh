#!/usr/bin/env bash
# Measures what waiting for the player costs and how quickly a typed key is
# seen, on the real program in a private Xvfb:
#   - whole-process CPU while the introduction waits for a key,
#   - whole-process CPU while the command line runs its countdown,
#   - key press to echo visible in the window (median and p95),
# with the CPU of each thread of the process for the two waits; and, apart
# from the game, what the zero-length sleep of the key polls costs a polling
# thread and how soon that thread sees a change.
#
# Usage: tools/measure_input.sh [game binary] [seconds per CPU figure] [latency samples]
# Defaults: build/default/nightledger, 20 s, 60 keys. Build the game first
# (tools/play.sh or cmake --build --preset default --target nightledger).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=${1:-$root/build/default/nightledger}
seconds=${2:-20}
samples=${3:-60}
[[ -x $binary ]] || { echo "no game binary at $binary" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  if [[ -n $game_pid ]]; then
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

g++ -std=c++20 -O2 -o "$work/key_echo_latency" "$root/tools/key_echo_latency.cpp" -lX11 -lXtst
g++ -std=c++20 -O2 -I"$root" -o "$work/zero_sleep_cost" "$root/tools/zero_sleep_cost.cpp" \
  "$root/platform/linux_time.cpp" -pthread
"$work/zero_sleep_cost"

for number in $(seq 160 199); do
  [[ -e /tmp/.X${number}-lock || -e /tmp/.X11-unix/X${number} ]] && continue
  Xvfb ":$number" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do
    DISPLAY=":$number" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  if DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
    export DISPLAY=":$number"
    break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[[ -n $xvfb_pid ]] || { echo "could not start Xvfb" >&2; exit 1; }

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "$1/stat"; }

# Percent of one core used by the whole process and by each of its threads
# over the given number of seconds.
measure_cpu() {
  local label=$1 task start_ticks end_ticks started ended
  declare -A thread_start
  for task in /proc/"$game_pid"/task/*; do thread_start[$task]=$(cpu_ticks "$task"); done
  start_ticks=$(cpu_ticks "/proc/$game_pid")
  started=$(date +%s.%N)
  sleep "$seconds"
  end_ticks=$(cpu_ticks "/proc/$game_pid")
  ended=$(date +%s.%N)
  awk -v l="$label" -v a="$start_ticks" -v b="$end_ticks" -v s="$started" -v e="$ended" -v hz="$ticks_per_second" \
    'BEGIN { printf "%s: %.2f%% of one core (whole process, %.0f s)\n", l, 100 * (b - a) / hz / (e - s), e - s }'
  # The first four threads, in the order they were started: the window
  # thread (the process's first), the story, the timer and the main loop.
  local roles=(window story timer "main loop") index=0 role
  for task in $(ls -d /proc/"$game_pid"/task/* | sort -t/ -k5 -n); do
    role=${roles[$index]:-$(cat "$task/comm")}
    index=$((index + 1))
    awk -v n="$role" -v a="${thread_start[$task]:-0}" -v b="$(cpu_ticks "$task")" \
      -v s="$started" -v e="$ended" -v hz="$ticks_per_second" \
      'BEGIN { printf "    %-16s %.2f%%\n", n, 100 * (b - a) / hz / (e - s) }'
  done
}

"$binary" >/dev/null 2>&1 &
game_pid=$!
window=$(xdotool search --sync --name '^Untitled$' | head -1)
xdotool windowfocus --sync "$window"
sleep 3  # start-up done, the introduction waits for a key

echo "game: $binary on $DISPLAY, $(nproc) cores"
measure_cpu "key wait (introduction)"

# Introduction, then the pause screen, then the first turn's command line.
xdotool key 1
sleep 1
xdotool key 1
sleep 2
measure_cpu "command line with countdown"

"$work/key_echo_latency" "$window" "$samples"
