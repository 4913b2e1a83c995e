#!/usr/bin/env bash
# Runs one fuzz target for a bounded time and fails on any finding: a crash,
# a sanitizer report, a broken property, a slow input or a memory blow-up.
# The committed seeds (tests/fuzz/corpus/<name>) are read, never written; the
# inputs the run finds go to WORK/corpus/<name>, a failing input to
# WORK/findings/<name>/.
#
# Usage: tools/run_fuzzer.sh BINARY SECONDS WORK [libFuzzer options...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=$1
seconds=$2
work=$3
shift 3
name=$(basename "$binary")
name=${name%_fuzzer}

seeds=$root/tests/fuzz/corpus/$name
corpus=$work/corpus/$name
findings=$work/findings/$name
mkdir -p "$corpus" "$findings"

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
  -artifact_prefix="$findings/")
[[ -f $root/tests/fuzz/$name.dict ]] && options+=(-dict="$root/tests/fuzz/$name.dict")
# Longer inputs reach no edge the shorter ones miss (in 30-minute runs
# strings found its last new edge with a 229-byte input, printing with an
# 83-byte one), yet each costs its length: as libFuzzer let inputs grow
# towards 4 KB, both slowed to under half their early speed.
case $name in
  strings | printing) options+=(-max_len=256) ;;
esac

# Leaks are findings too; the sanitizers stop at the first report.
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
seed_folders=()
[[ -d $seeds ]] && seed_folders+=("$seeds")
exec "$binary" "${options[@]}" "$@" "$corpus" "${seed_folders[@]}"
