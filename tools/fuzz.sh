#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target (or the named ones) for
# SECONDS each, two at a time (FUZZ_AT_ONCE) at low priority, from the committed seeds and
# the corpus earlier runs left in build/fuzz/fuzz-work. Prints each target's
# executions, executions a second, coverage (edges) and corpus size; fails on
# any finding, whose input is kept in build/fuzz/fuzz-work/findings/<target>/.
#
# Usage: tools/fuzz.sh SECONDS [strings|printing|picture|key_intake|command_line|plain_input ...]
# FUZZ_AT_ONCE=N runs N targets at a time instead of two (all six at once
# share the cores: each runs slower, the wall time is one run's).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source tools/fuzz_report.sh
seconds=${1:?usage: tools/fuzz.sh SECONDS [target...]}
shift
targets=("$@")
((${#targets[@]} == 0)) && targets=(strings printing picture key_intake command_line plain_input)

bash tools/deps.sh test || exit 1
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j 2 || exit 1

work=$root/build/fuzz/fuzz-work
logs=$work/logs
mkdir -p "$logs"
run() {
  nice -n 10 bash tools/run_fuzzer.sh "build/fuzz/tests/fuzz/$1_fuzzer" "$seconds" "$work" >"$logs/$1.log" 2>&1
}

failed=()
at_once=${FUZZ_AT_ONCE:-2}
for ((i = 0; i < ${#targets[@]}; i += at_once)); do
  pids=()
  for target in "${targets[@]:i:at_once}"; do
    run "$target" &
    pids+=("$!:$target")
  done
  for entry in "${pids[@]}"; do
    wait "${entry%%:*}" || failed+=("${entry#*:}")
  done
done

for target in "${targets[@]}"; do fuzz_report "$target" "$logs/$target.log" "$seconds"; done

if ((${#failed[@]} > 0)); then
  echo "FINDINGS in: ${failed[*]} (logs in $logs, inputs in $work/findings)"
  exit 1
fi
echo "No findings."
