# Sourced by tools/fuzz.sh and tools/fuzz_speed.sh: one line for a fuzz
# target's run from its libFuzzer log (executions, executions a second,
# edges and corpus as libFuzzer last printed them).
#
# Usage: fuzz_report TARGET LOG SECONDS
fuzz_report() {
  local target=$1 log=$2 seconds=$3 executions final edges corpus rate
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  final=$(grep -E '^#[0-9]+' "$log" | tail -1)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$final")
  corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$final")
  rate=$([[ -n $executions ]] && echo $((executions / seconds)))
  printf '%-13s executions %-10s exec/s %-7s edges %-6s corpus %s\n' "$target" "${executions:-?}" "${rate:-?}" \
    "${edges:-?}" "${corpus:-?}"
}
