#!/usr/bin/env bash
# Measures what waiting for the player costs in the terminal mode: the real
# program runs `--terminal` in a private detached tmux session (80 x 25, no X
# display), and its CPU is read from /proc
#   - while the introduction waits for a key,
#   - while the command line runs its countdown,
# for the whole process and for each of its threads.
#
# Usage: tools/measure_terminal.sh [game binary] [seconds per CPU figure]
# Defaults: build/default/nightledger, 20 s. Build the game first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=${1:-$root/build/default/nightledger}
seconds=${2:-20}
[[ -x $binary ]] || { echo "no game binary at $binary" >&2; exit 2; }

socket="nightledger-measure-$$"
tmux_() { TMUX='' tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; }
trap cleanup EXIT

# Polls the pane until a row contains the text; fails after 30 s.
wait_for() {
  local tries
  for tries in $(seq 1 1500); do
    tmux_ capture-pane -p | grep -qF -- "$1" && return 0
    sleep 0.02
  done
  echo "the screen never showed \"$1\"" >&2
  return 1
}

# Presses a key until the text shows: the game drops keys typed before it
# is ready for them.
press_until() {
  local tries
  for tries in $(seq 1 60); do
    tmux_ send-keys "$1"
    for _ in $(seq 1 25); do
      tmux_ capture-pane -p | grep -qF -- "$2" && return 0
      sleep 0.02
    done
  done
  echo "the screen never showed \"$2\"" >&2
  return 1
}

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "$1/stat"; }

# Percent of one core used by the whole process and by each of its threads.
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
  # In the order they were started: the terminal thread (the process's
  # first), the story, the timer and the main loop.
  local roles=(terminal story timer "main loop") index=0 role
  for task in $(ls -d /proc/"$game_pid"/task/* | sort -t/ -k5 -n); do
    role=${roles[$index]:-$(cat "$task/comm")}
    index=$((index + 1))
    awk -v n="$role" -v a="${thread_start[$task]:-0}" -v b="$(cpu_ticks "$task")" \
      -v s="$started" -v e="$ended" -v hz="$ticks_per_second" \
      'BEGIN { printf "    %-16s %.2f%%\n", n, 100 * (b - a) / hz / (e - s) }'
  done
}

tmux_ new-session -d -x 80 -y 25 -- env -u DISPLAY LANG=C.UTF-8 TERM=tmux-256color "$binary" --terminal
wait_for "You awaken...from a long slumber"
shell_pid=$(tmux_ list-panes -F '#{pane_pid}')
game_pid=$shell_pid  # tmux runs env, which becomes the game
[[ $(cat "/proc/$game_pid/comm") == nightledger* ]] || { echo "game process not found" >&2; exit 1; }

echo "game: $binary --terminal in tmux ($(tmux -V)), $(nproc) cores"
measure_cpu "key wait (introduction)"

press_until x "Episode Sixteen:"
wait_for ">"
measure_cpu "command line with countdown"
