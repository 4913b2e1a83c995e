#!/usr/bin/env bash
# Measures what the game costs while little or nothing happens on screen, and
# how quickly a typed key is seen, on the real program in a private Xvfb.
# Each run starts the game afresh and takes, in this order:
#   startup              the first thread's CPU until it starts the story
#                        thread (the wait for the wall-clock second), and
#                        how long that took
#   key_wait             the introduction waits for a key (windowed)
#   countdown            the command line runs its countdown (windowed)
#   frame                while the countdown runs (windowed): how long a
#                        published frame takes to reach the X server, from
#                        the wake-up the frame builder sends the window
#                        thread (its eventfd write) to the server's answer to
#                        the window thread's put of it, traced with strace
#                        for a few seconds; strace stops every traced call,
#                        so the figure is an upper bound
#   echo                 key press to echo visible in the window
#   countdown_fullscreen the countdown after Alt+Enter (whole screen, stretched)
#   key_wait_fullscreen  the help screen waits for a key (whole screen)
#   close                close request (WM_DELETE_WINDOW) to the end of the
#                        game's process, from the help screen in full screen
# For every wait it reports, per thread and for the whole process, the share
# of one core (run time from /proc/<pid>/task/*/schedstat) and the wake-ups
# per second (voluntary context switches from /proc/<pid>/task/*/status:
# each is a sleep the thread later woke from); the involuntary switches are
# kept too. Apart from the game it runs bench/zero_sleep_cost once, and
# bench/second_wait_cost after every run (second_wait: how late and at what
# CPU the start-up wait returns, by spinning and by sleeping); the echo and
# close figures come from bench/key_echo_latency and bench/close_latency.
#
# Usage: tools/measure_input.sh [--binary PATH] [--bench DIR] [--seconds S]
#                               [--keys N] [--runs N] [--stage NAME]
#                               [--csv FILE]
#   --binary  the game (default build/default/nightledger; build it first)
#   --bench   the measuring programs, built with the benchmarks (default
#             build/default/bench)
#   --seconds length of each CPU figure (default 20)
#   --keys    key-to-echo samples per run (default 60)
#   --runs    fresh games measured one after another (default 3)
#   --stage   name of what is measured, the CSV's first column (default:
#             the short commit id)
#   --csv     append every figure to this CSV (stage,run,time,mode,thread,
#             metric,value); tools/idle_figures.py summarises and plots it
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=$root/build/default/nightledger
bench=$root/build/default/bench
seconds=20
samples=60
runs=3
stage=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo current)
csv=""
while (($# > 0)); do
  case $1 in
    --binary) binary=$2; shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --keys) samples=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --stage) stage=$2; shift 2 ;;
    --csv) csv=$2; shift 2 ;;
    *) echo "unknown option $1 (see the head of $0)" >&2; exit 2 ;;
  esac
done
[[ -x $binary ]] || { echo "no game binary at $binary" >&2; exit 2; }
for program in key_echo_latency close_latency zero_sleep_cost second_wait_cost; do
  [[ -x $bench/$program ]] || { echo "no $program in $bench (build the default preset)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
stop_game() {
  if [[ -n $game_pid ]]; then
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
  fi
}
cleanup() {
  stop_game
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -n $csv && ! -s $csv ]]; then
  echo "stage,run,time,mode,thread,metric,value" >"$csv"
fi
run=0
# One figure: to the terminal through the caller, to the CSV here.
record() {  # mode thread metric value
  [[ -n $csv ]] && echo "$stage,$run,$(date -u +%Y-%m-%dT%H:%M:%SZ),$1,$2,$3,$4" >>"$csv"
  return 0
}

"$bench/zero_sleep_cost"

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

# One line per thread of the game: id, run time in ns, voluntary and
# involuntary context switches.
snapshot() {
  local task
  for task in /proc/"$game_pid"/task/*; do
    awk -v t="${task##*/}" 'NR == FNR { ns = $1; next }
      /^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 }
      END { print t, ns, v, n }' "$task/schedstat" "$task/status" 2>/dev/null || true
  done
}

# The threads by role: the process's first thread becomes the window thread;
# the others carry their names (story, timer, main loop).
role_of() {  # thread id
  if [[ $1 == "$game_pid" ]]; then
    echo window
  elif [[ -r /proc/$game_pid/task/$1/comm ]]; then
    tr ' ' '_' <"/proc/$game_pid/task/$1/comm"
  else
    echo gone
  fi
}

# Share of one core and wake-ups per second over the given seconds, per
# thread and for the whole process.
measure_wait() {
  local mode=$1 started ended
  snapshot >"$work/before"
  started=$(date +%s.%N)
  sleep "$seconds"
  snapshot >"$work/after"
  ended=$(date +%s.%N)
  local id ns voluntary involuntary
  : >"$work/roles"
  while read -r id ns voluntary involuntary; do
    echo "$id $(role_of "$id")" >>"$work/roles"
  done <"$work/after"
  awk -v s="$started" -v e="$ended" -v mode="$mode" '
    FILENAME ~ /roles$/ { role[$1] = $2; next }
    FILENAME ~ /before$/ { ns[$1] = $2; vol[$1] = $3; inv[$1] = $4; next }
    {
      span = e - s
      cpu = ($2 - ns[$1]) / 1e9 / span * 100
      wake = ($3 - vol[$1]) / span
      pre = ($4 - inv[$1]) / span
      total_cpu += cpu; total_wake += wake; total_pre += pre
      printf "%s %s %.3f %.1f %.1f\n", mode, role[$1], cpu, wake, pre
    }
    END { printf "%s process %.3f %.1f %.1f\n", mode, total_cpu, total_wake, total_pre }
  ' "$work/roles" "$work/before" "$work/after" >"$work/figures"
  printf '%s (%s s):\n' "$mode" "$seconds"
  local thread cpu wake pre
  while read -r mode thread cpu wake pre; do
    printf '    %-10s %7.3f%% of one core  %7.1f wake-ups/s  %6.1f preempted/s\n' "$thread" "$cpu" "$wake" "$pre"
    record "$mode" "$thread" cpu_percent "$cpu"
    record "$mode" "$thread" wakeups_per_s "$wake"
    record "$mode" "$thread" preempted_per_s "$pre"
  done <"$work/figures"
}

# Published frame to the server's answer to its put, in ms, one line per
# frame, read from a trace of the game's threads; see "frame" above.
measure_frame_latency() {
  local trace=$work/trace tracer
  strace -f -ttt --seccomp-bpf -e trace=write,writev,recvmsg -o "$trace" -p "$game_pid" 2>/dev/null &
  tracer=$!
  sleep 4
  kill -INT "$tracer" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || true
  # Lines: thread, time, call. A call another thread's interrupted
  # ("unfinished", "resumed") is left out.
  awk -v window="$game_pid" '
    $3 ~ /^write\(/ && $0 ~ /"\\1\\0\\0\\0\\0\\0\\0\\0", 8\) = 8$/ {
      if (published == 0) published = $2
      next
    }
    $1 == window && $3 ~ /^writev\(/ && published > 0 { sent = 1; next }
    $1 == window && $3 ~ /^recvmsg\(/ && sent && $0 ~ / = [1-9][0-9]*$/ {
      printf "%.3f\n", ($2 - published) * 1000
      published = 0
      sent = 0
    }' "$trace" | sort -n >"$work/frames"
  local count
  count=$(wc -l <"$work/frames")
  if ((count == 0)); then
    echo "frame: no frame seen in the trace (is strace installed?)"
    return 0
  fi
  local median p95 max
  median=$(awk -v n="$count" 'NR == int((n + 1) / 2) { print }' "$work/frames")
  p95=$(awk -v n="$count" 'NR == int((n * 95 + 99) / 100) { print }' "$work/frames")
  max=$(tail -1 "$work/frames")
  echo "frame published to put answered over $count frames: median $median ms, p95 $p95 ms, max $max ms"
  record frame process frame_median_ms "$median"
  record frame process frame_p95_ms "$p95"
  record frame process frame_max_ms "$max"
}

# Waits up to 10 s for the window to take the given size.
wait_for_size() {  # window width height
  local geometry
  for _ in $(seq 1 100); do
    geometry=$(xdotool getwindowgeometry "$1" | awk '/Geometry/ { print $2 }')
    [[ $geometry == "$2x$3" ]] && return 0
    sleep 0.1
  done
  echo "window never became $2x$3 (is $geometry)" >&2
  return 1
}

screen_size=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
echo "game: $binary on $DISPLAY ($screen_size), $(nproc) cores, stage $stage"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

for run in $(seq 1 "$runs"); do
  echo
  echo "---- run $run of $runs ($(date -u +%H:%M:%S) UTC, load $(cut -d' ' -f1-3 /proc/loadavg)) ----"
  launched=$(date +%s%N)
  "$binary" >/dev/null 2>&1 &
  game_pid=$!
  # The story thread is started right after the time base is set.
  until (($(ls /proc/"$game_pid"/task 2>/dev/null | wc -l) >= 2)); do
    kill -0 "$game_pid" 2>/dev/null || { echo "the game ended at start-up" >&2; exit 1; }
    sleep 0.002
  done
  threads_at=$(date +%s%N)
  startup_ns=$(awk '{ print $1 }' "/proc/$game_pid/task/$game_pid/schedstat")
  startup_cpu_ms=$(awk -v n="$startup_ns" 'BEGIN { printf "%.1f", n / 1e6 }')
  startup_wall_ms=$(awk -v a="$launched" -v b="$threads_at" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
  echo "startup: first thread used $startup_cpu_ms ms of CPU in the $startup_wall_ms ms before the story thread started"
  record startup window cpu_ms "$startup_cpu_ms"
  record startup window wall_ms "$startup_wall_ms"

  window=$(xdotool search --sync --onlyvisible --pid "$game_pid" --class '^Nightledger$' | head -1)
  xdotool windowfocus --sync "$window"
  sleep 3  # start-up done, the introduction waits for a key
  measure_wait key_wait

  # Introduction, then the pause screen, then the first turn's command line.
  xdotool key 1
  sleep 1
  xdotool key 1
  sleep 2
  measure_wait countdown
  measure_frame_latency

  "$bench/key_echo_latency" "$window" "$samples" | tee "$work/echo"
  record echo process echo_median_ms "$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' "$work/echo")"
  record echo process echo_p95_ms "$(sed -n 's/.*p95 \([0-9.]*\) ms.*/\1/p' "$work/echo")"

  xdotool key alt+Return
  wait_for_size "$window" "${screen_size%x*}" "${screen_size#*x}"
  sleep 2
  measure_wait countdown_fullscreen

  # Send what the echo test typed (no command), then ask for help: the help
  # screen waits for a key.
  xdotool key Return
  sleep 1.5
  xdotool type --delay 60 help
  xdotool key Return
  sleep 2
  measure_wait key_wait_fullscreen

  "$bench/close_latency" "$window" "$game_pid" | tee "$work/close"
  record close process close_ms "$(sed -n 's/.*: \([0-9.]*\) ms$/\1/p' "$work/close")"
  stop_game

  # The start-up wait apart from the game: the old spin against the sleep,
  # three waits each.
  "$bench/second_wait_cost" >"$work/second_wait"
  while read -r _ way late late_max cpu wall; do
    printf 'second wait by %-5s: late %s ms (median; max %s), %s ms CPU in %s ms\n' "$way" "$late" "$late_max" "$cpu" "$wall"
    record second_wait "$way" late_ms "$late"
    record second_wait "$way" cpu_ms "$cpu"
  done <"$work/second_wait"
done
