#!/usr/bin/env bash
# Installs what is missing, checks the format, then builds and runs every test in the
# presets default, web (the game in WebAssembly, its page played in headless
# Chromium), asan and tsan, each in build/<preset>, and then runs each
# fuzz target for a minute in the fuzz preset. The web preset comes after
# default: its pixel test compares the page with a raster the default build
# makes. The window tests need an X
# server: a private Xvfb is started here and stopped at the end.
#
# Usage: tools/test.sh [preset...]   (default: default web asan tsan fuzz)
# Exits non-zero when any preset fails to configure, build or pass its tests.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash tools/deps.sh test || exit 1

# The house format (.clang-format) is part of passing.
if ! bash tools/check_format.sh; then
  echo "FAILED: formatting (run clang-format -i on the files named above)"
  exit 1
fi

presets=("$@")
if ((${#presets[@]} == 0)); then
  presets=(default web asan tsan fuzz)
fi

# ---- A private X server -------------------------------------------------------
xvfb_pid=""
stop_xvfb() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
}
trap stop_xvfb EXIT
trap 'stop_xvfb; exit 130' INT TERM

start_xvfb() {
  local number
  for number in $(seq 90 140); do
    [[ -e /tmp/.X${number}-lock || -e /tmp/.X11-unix/X${number} ]] && continue
    Xvfb ":${number}" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    local tries
    for tries in $(seq 1 100); do
      if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        xvfb_pid=""
        break  # lost a race for this number; try the next one
      fi
      if DISPLAY=":${number}" xdpyinfo >/dev/null 2>&1; then
        export DISPLAY=":${number}"
        # Let Scroll Lock toggle its indicator, as on a real keyboard.
        xmodmap -e 'add mod3 = Scroll_Lock' 2>/dev/null || true
        echo "Xvfb is running on display $DISPLAY"
        return 0
      fi
      sleep 0.1
    done
    stop_xvfb
  done
  return 1
}

if ! start_xvfb; then
  # The window tests are part of every run: without a server they would only
  # skip themselves, and a green run would hide that.
  echo "Could not start Xvfb: the window tests cannot run." >&2
  exit 1
fi

# Mesa and the X libraries are not built with the sanitizers; their own
# findings are suppressed by frame, nothing of ours is.
# atexit_sleep_ms=0: the game ends through _exit with its threads still
# running; the tool would otherwise wait a second there to watch them.
# Test programs leave through _exit, which skips the sanitizers' exit-time
# verdict: a report must end the test at once to fail it.
export TSAN_OPTIONS="suppressions=$root/tools/tsan.supp second_deadlock_stack=1 atexit_sleep_ms=0 halt_on_error=1 ${TSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"

# ThreadSanitizer cannot map its shadow memory under the largest address
# randomisation some kernels use; the tests then run without randomisation.
tsan_wrapper=()
if [[ -r /proc/sys/vm/mmap_rnd_bits ]] && (($(cat /proc/sys/vm/mmap_rnd_bits) > 28)); then
  tsan_wrapper=(setarch "$(uname -m)" -R)
fi

# emscripten's compiler finds its own JavaScript modules through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

failed=()
for preset in "${presets[@]}"; do
  echo
  echo "======== preset $preset ========"
  preset_started=$SECONDS
  if ! cmake --preset "$preset"; then
    failed+=("$preset (configure)")
    continue
  fi
  if ! cmake --build --preset "$preset" -j 2; then
    failed+=("$preset (build)")
    continue
  fi
  wrapper=()
  [[ $preset == tsan ]] && wrapper=("${tsan_wrapper[@]}")
  if ! "${wrapper[@]}" ctest --preset "$preset"; then
    # Named again at the very end, where a log cut to its tail still shows them.
    failed_tests=$(cut -d: -f2 "build/$preset/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | paste -sd' ')
    failed+=("$preset (tests: ${failed_tests:-see above})")
  fi
  echo "preset $preset: $((SECONDS - preset_started)) s"
done

echo
if ((${#failed[@]} > 0)); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All presets passed: ${presets[*]}"
