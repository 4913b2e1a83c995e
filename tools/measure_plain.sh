#!/usr/bin/env bash
# Measures what plain mode (--plain) costs: no display, no terminal, the
# input a FIFO held open by this script, the output a file.
#   - wake-ups while the game waits for a line, thread by thread (context
#     switches read from /proc over a span), at the introduction's key wait
#     and at the command line;
#   - the wall time of the return route's script given all at once, from
#     start to exit, and the time to the first line (the start-up waits for
#     the wall clock's next second).
#
# Usage: tools/measure_plain.sh [game binary] [seconds per wake-up figure] [runs of the script]
# Defaults: build/default/nightledger, 10 s, 5 runs. Build the game first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=${1:-$root/build/default/nightledger}
seconds=${2:-10}
runs=${3:-5}
script=$root/tests/plain/scripts/return_ending.in
[[ -x $binary ]] || { echo "no game binary at $binary" >&2; exit 2; }

work=$(mktemp -d)
game_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the output's last line is exactly the text; fails after 30 s.
wait_for_last_line() {
  local tries
  for tries in $(seq 1 1500); do
    [[ -s $work/out && $(tail -n 1 "$work/out") == "$1" ]] && return 0
    sleep 0.02
  done
  echo "the output never ended with \"$1\"" >&2
  return 1
}

switches() { awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n }' "$1/status"; }

# Wake-ups (context switches) per thread over the span, by thread name.
measure_wakeups() {
  local label=$1 task
  declare -A before
  for task in /proc/"$game_pid"/task/*; do before[$task]=$(switches "$task"); done
  sleep "$seconds"
  echo "$label: wake-ups in $seconds s"
  for task in $(ls -d /proc/"$game_pid"/task/* | sort -t/ -k5 -n); do
    printf '    %-12s %s\n' "$(cat "$task/comm")" $(($(switches "$task") - ${before[$task]:-0}))
  done
}

mkfifo "$work/in"
env -u DISPLAY -u TERM "$binary" --plain <"$work/in" >"$work/out" &
game_pid=$!
exec 3>"$work/in"
echo "game: $binary --plain, $(nproc) cores (the first thread is the plain thread)"
wait_for_last_line "[Press Enter]"
measure_wakeups "key wait (introduction)"
printf '\n\n' >&3
wait_for_last_line ">"
measure_wakeups "command line (the countdown runs; next threshold at 25:00)"
exec 3>&-
wait "$game_pid" || true
game_pid=

echo "return route, all lines at once ($runs runs):"
for run in $(seq 1 "$runs"); do
  start=$(date +%s.%N)
  env -u DISPLAY -u TERM "$binary" --plain <"$script" | {
    IFS= read -r _
    first=$(date +%s.%N)
    cat >/dev/null
    echo "$first"
  } >"$work/first"
  end=$(date +%s.%N)
  awk -v s="$start" -v f="$(cat "$work/first")" -v e="$end" -v r="$run" \
    'BEGIN { printf "    run %d: %.2f s to the end, %.2f s to the first line\n", r, e - s, f - s }'
done
