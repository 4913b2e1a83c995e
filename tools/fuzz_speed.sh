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

printf '%-13s %12s %10s %7s %s\n' target executions "exec/s" edges corpus
for target in "${present[@]}"; do
  log=$work/$target.log
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  final=$(grep -E '^#[0-9]+' "$log" | tail -1)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$final")
  corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$final")
  rate=$([[ -n $executions ]] && echo $((executions / seconds)))
  printf '%-13s %12s %10s %7s %s\n' "$target" "${executions:-?}" "${rate:-?}" "${edges:-?}" "${corpus:-?}"
  grep -q -E '^==[0-9]+==|property broken|SUMMARY' "$log" && echo "  finding: see the log above ($target)" && tail -20 "$log"
done
