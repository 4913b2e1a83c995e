#!/usr/bin/env bash
# Measures each fuzz target's speed as the docs quote it: SECONDS from its
# committed seeds alone (a fresh corpus every time), two at a time at low
# priority, and prints executions, executions a second, edges and corpus
# size. The binaries come from build/fuzz (or the folder given with -b), so
# an older build can be measured under the same conditions.
#
# Usage: tools/fuzz_speed.sh [-b BINARY_DIR] SECONDS [target...]
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source tools/fuzz_report.sh
binaries=$root/build/fuzz/tests/fuzz
if [[ ${1:-} == -b ]]; then
  binaries=$(cd "$2" && pwd)
  shift 2
fi
seconds=${1:?usage: tools/fuzz_speed.sh [-b BINARY_DIR] SECONDS [target...]}
shift
targets=("$@")
((${#targets[@]} == 0)) && targets=(strings printing picture key_intake command_line plain_input)

work=$(mktemp -d "$root/build/fuzz-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
run() {
  nice -n 10 bash tools/run_fuzzer.sh "$binaries/$1_fuzzer" "$seconds" "$work" >"$work/$1.log" 2>&1
}

present=()
for target in "${targets[@]}"; do
  if [[ -x $binaries/${target}_fuzzer ]]; then present+=("$target"); else echo "$target: no binary in $binaries"; fi
done
for ((i = 0; i < ${#present[@]}; i += 2)); do
  for target in "${present[@]:i:2}"; do run "$target" & done
  wait
done

for target in "${present[@]}"; do
  log=$work/$target.log
  fuzz_report "$target" "$log" "$seconds"
  grep -q -E '^==[0-9]+==|property broken|SUMMARY' "$log" && echo "  finding: see the log above ($target)" && tail -20 "$log"
done
