#!/usr/bin/env bash
# A soak: the real game in a private Xvfb, played by a script (rooms, the
# information screens, examining and talking) for MINUTES, while its resident
# memory, CPU use and thread count are sampled every 10 s into a CSV and
# plotted into a PNG. Fails on any sanitizer report, on resident memory more
# than 5 MB above its level at the end of the first two minutes, on a change
# in the thread count, or when the game does not end with exit code 0 when
# asked to.
#
# Usage: tools/soak.sh MINUTES [preset]   (preset: default or asan; default: default)
#        SOAK_FIRST_DISPLAY=N picks the first X display number tried (150).
# The game's own time limit is thirty minutes, so MINUTES is at most 29.
# Output: build/soak/<preset>/soak.csv, soak.png and game.log.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
minutes=${1:?usage: tools/soak.sh MINUTES [preset]}
preset=${2:-default}
if ((minutes < 3 || minutes > 29)); then
  echo "MINUTES must lie between 3 and 29 (the game ends itself after thirty)." >&2
  exit 2
fi
SAMPLE_S=10
SETTLE_S=120
RSS_GROWTH_LIMIT_KB=5120

bash tools/deps.sh test || exit 1
cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j 2 --target nightledger || exit 1
game=$root/build/$preset/nightledger
out=$root/build/soak/$preset
mkdir -p "$out"
csv=$out/soak.csv
log=$out/game.log

xvfb_pid="" game_pid="" player_pid=""
cleanup() {
  [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null
  [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The display numbers tried; SOAK_FIRST_DISPLAY moves them out of the way of
# other servers on the machine.
first_display=${SOAK_FIRST_DISPLAY:-150}
for number in $(seq "$first_display" $((first_display + 29))); do
  [[ -e /tmp/.X${number}-lock || -e /tmp/.X11-unix/X${number} ]] && continue
  Xvfb ":$number" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    DISPLAY=":$number" xdpyinfo >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
    export DISPLAY=":$number"
    break
  fi
  xvfb_pid=""
done
[[ -n $xvfb_pid ]] || { echo "Could not start Xvfb." >&2; exit 1; }

export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
"$game" 2>"$log" >/dev/null &
game_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --class '^Nightledger$' | head -1)
[[ -n $window ]] || { echo "The game's window did not appear." >&2; exit 1; }
xdotool windowfocus --sync "$window"

# Commands are typed when the previous screen has surely been drawn; a space
# after each one leaves an information screen, and at a command line it is
# only a leading space, which the game trims away.
say() {
  xdotool type --delay 30 -- "$1"
  xdotool key Return
  sleep 1.5
  xdotool key space
  sleep 1
}
play() {
  sleep 3
  xdotool key space  # the introduction
  sleep 2
  xdotool key space  # the pause screen before the first turn
  sleep 2
  while :; do
    for command in look help inventory e "examine jesse" "talk to jesse" e "examine lori" "talk to lori" \
      w w n n "examine will" "talk to will" s s "no such thing"; do
      say "$command"
    done
  done
}
play &
player_pid=$!

echo "seconds,rss_kb,cpu_percent,threads" >"$csv"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
field() { awk -v name="$1:" '$1 == name {print $2}' "/proc/$game_pid/status"; }

failures=()
started=$SECONDS
last_ticks=$(cpu_ticks)
last_time=$SECONDS
first_threads=""
settled_rss=""
while ((SECONDS - started < minutes * 60)); do
  sleep "$SAMPLE_S"
  if ! kill -0 "$game_pid" 2>/dev/null; then
    failures+=("the game ended during the soak")
    break
  fi
  now_ticks=$(cpu_ticks)
  elapsed=$((SECONDS - started))
  cpu=$(awk -v t="$((now_ticks - last_ticks))" -v s="$((SECONDS - last_time))" -v hz="$ticks" \
    'BEGIN { printf "%.1f", (s > 0 ? 100 * t / hz / s : 0) }')
  last_ticks=$now_ticks
  last_time=$SECONDS
  rss=$(field VmRSS)
  threads=$(field Threads)
  echo "$elapsed,$rss,$cpu,$threads" >>"$csv"
  [[ -z $first_threads ]] && first_threads=$threads
  if ((threads != first_threads)); then
    failures+=("thread count went from $first_threads to $threads at ${elapsed} s")
  fi
  if ((elapsed >= SETTLE_S)); then
    [[ -z $settled_rss ]] && settled_rss=$rss
    if ((rss - settled_rss > RSS_GROWTH_LIMIT_KB)); then
      failures+=("resident memory grew by $((rss - settled_rss)) kB after ${SETTLE_S} s (at ${elapsed} s)")
    fi
  fi
done

# The end: leave whatever screen the player was on, clear the line, END,
# then keys until the closing prompt takes one and the game exits.
kill "$player_pid" 2>/dev/null
wait "$player_pid" 2>/dev/null
player_pid=""
code=""
for attempt in 1 2 3; do
  xdotool key space
  sleep 2
  xdotool key --delay 40 $(printf 'BackSpace %.0s' $(seq 1 30))
  sleep 3
  say end
  for _ in $(seq 1 30); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      wait "$game_pid"
      code=$?
      game_pid=""
      break 2
    fi
    xdotool key space 2>/dev/null
    sleep 0.5
  done
done
if [[ $code != 0 ]]; then
  failures+=("the game's exit code was ${code:-none (still running)}")
  [[ -n $game_pid ]] && xwd -id "$window" -silent >"$out/last_screen.xwd" 2>/dev/null
fi
if grep -qE 'ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer|runtime error:' "$log"; then
  failures+=("sanitizer report in $log")
fi

gnuplot <<EOF || failures+=("the plot could not be drawn")
set terminal png size 900,500
set output "$out/soak.png"
set datafile separator ","
set title "Soak, $preset build: $minutes minutes"
set xlabel "seconds"
set ylabel "resident memory (MB), threads"
set y2label "CPU (% of one core)"
set y2tics
set key top left
plot "$csv" using 1:(\$2/1024) skip 1 with lines title "RSS (MB)", \
     "$csv" using 1:4 skip 1 with steps title "threads", \
     "$csv" using 1:3 skip 1 axes x1y2 with lines title "CPU %"
EOF

awk -F, 'NR > 1 { n++; cpu += $3; if (min == "" || $2 < min) min = $2; if ($2 > max) max = $2; t = $4 }
  END { printf "samples %d, RSS %d..%d kB, mean CPU %.1f%%, threads %d\n", n, min, max, cpu / n, t }' "$csv"
echo "CSV $csv, plot $out/soak.png, game log $log"
if ((${#failures[@]} > 0)); then
  printf 'SOAK FAILED: %s\n' "${failures[@]}"
  exit 1
fi
echo "Soak passed."
