#!/usr/bin/env bash
# Measures what waiting for the player costs in the terminal mode: the real
# program runs `--terminal` in a private detached tmux session (80 x 25, no X
# display), and for each stretch it reads from /proc
#   - the CPU of the whole process and of each of its threads,
#   - its wake-ups a second (context switches of all its threads),
#   - the bytes a second the terminal receives from it (tmux pipe-pane),
# while the introduction waits for a key and while the command line runs its
# countdown. With --compare, the same figures for two other terminal games
# at their first prompt: `adventure` (bsdgames) and `nethack` (nethack-console),
# when installed.
#
# Usage: tools/measure_terminal.sh [--compare] [game binary] [seconds per figure]
# Defaults: build/default/nightledger, 20 s. Build the game first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
compare=false
[[ ${1:-} == --compare ]] && { compare=true; shift; }
binary=${1:-$root/build/default/nightledger}
seconds=${2:-20}
[[ -x $binary ]] || { echo "no game binary at $binary" >&2; exit 2; }

socket="nightledger-measure-$$"
tmux_() { TMUX='' tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; }
trap 'cleanup; rm -f "$output_file"' EXIT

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
# Context switches of every thread of the process: each is a wake-up.
wake_ups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n }'; }
# What the terminal received: tmux copies the pane's output to a file.
output_file=$(mktemp)
bytes_written() { stat -c %s "$output_file"; }

# Percent of one core, wake-ups and bytes written a second, by the whole
# process; with "threads", each thread's CPU too.
measure() {
  local label=$1 pid=$2 per_thread=${3:-} task start_ticks end_ticks start_wakes end_wakes start_bytes end_bytes
  local started ended
  declare -A thread_start
  for task in /proc/"$pid"/task/*; do thread_start[$task]=$(cpu_ticks "$task"); done
  tmux_ pipe-pane -o "cat >> '$output_file'"
  start_ticks=$(cpu_ticks "/proc/$pid")
  start_wakes=$(wake_ups "$pid")
  start_bytes=$(bytes_written)
  started=$(date +%s.%N)
  sleep "$seconds"
  end_ticks=$(cpu_ticks "/proc/$pid")
  end_wakes=$(wake_ups "$pid")
  end_bytes=$(bytes_written)
  ended=$(date +%s.%N)
  tmux_ pipe-pane
  awk -v l="$label" -v a="$start_ticks" -v b="$end_ticks" -v s="$started" -v e="$ended" -v hz="$ticks_per_second" \
    -v wa="$start_wakes" -v wb="$end_wakes" -v ba="$start_bytes" -v bb="$end_bytes" \
    'BEGIN { t = e - s; printf "%s: %.2f%% of one core, %.1f wake-ups/s, %.0f bytes/s to the terminal (whole process, %.0f s)\n",
             l, 100 * (b - a) / hz / t, (wb - wa) / t, (bb - ba) / t, t }'
  [[ $per_thread == threads ]] || return 0
  # In the order they were started: the terminal thread (the process's
  # first), the story, the timer and the main loop.
  local roles=(terminal story timer "main loop") index=0 role
  for task in $(ls -d /proc/"$pid"/task/* | sort -t/ -k5 -n); do
    role=${roles[$index]:-$(cat "$task/comm")}
    index=$((index + 1))
    awk -v n="$role" -v a="${thread_start[$task]:-0}" -v b="$(cpu_ticks "$task")" \
      -v s="$started" -v e="$ended" -v hz="$ticks_per_second" \
      'BEGIN { printf "    %-16s %.2f%%\n", n, 100 * (b - a) / hz / (e - s) }'
  done
}

# Another terminal game, at its first prompt.
measure_other() {
  local label=$1 prompt=$2
  shift 2
  command -v "$1" >/dev/null || { echo "$label: not installed"; return 0; }
  tmux_ kill-server 2>/dev/null || true
  tmux_ new-session -d -x 80 -y 25 -- env LANG=C.UTF-8 TERM=tmux-256color "$@"
  wait_for "$prompt"
  measure "$label at its first prompt" "$(tmux_ list-panes -F '#{pane_pid}')"
  tmux_ kill-server 2>/dev/null || true
}

tmux_ new-session -d -x 80 -y 25 -- env -u DISPLAY LANG=C.UTF-8 TERM=tmux-256color "$binary" --terminal
wait_for "You awaken...from a long slumber"
shell_pid=$(tmux_ list-panes -F '#{pane_pid}')
game_pid=$shell_pid  # tmux runs env, which becomes the game
[[ $(cat "/proc/$game_pid/comm") == nightledger* ]] || { echo "game process not found" >&2; exit 1; }

echo "game: $binary --terminal in tmux ($(tmux -V)), $(nproc) cores"
measure "key wait (introduction)" "$game_pid" threads

press_until x "Episode Sixteen:"
wait_for ">"
measure "command line with countdown" "$game_pid" threads

if $compare; then
  tmux_ kill-server 2>/dev/null || true
  PATH=$PATH:/usr/games
  measure_other adventure "instructions" adventure
  measure_other nethack "Who are you?" nethack
fi
