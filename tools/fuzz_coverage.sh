#!/usr/bin/env bash
# Which product lines the fuzz targets reach: builds the targets with clang's
# source-based coverage (build/fuzz-coverage, the fuzz build with
# NIGHTLEDGER_FUZZ_COVERAGE=ON), replays every target's committed seeds and
# the corpus tools/fuzz.sh grew (build/fuzz/fuzz-work/corpus/<target>), merges
# the profiles and writes
#   - a per-file line-coverage table of the product code (tests left out) to
#     standard output and build/fuzz-coverage/coverage.txt,
#   - the product lines no target reaches, by file, to
#     build/fuzz-coverage/unreached.txt,
#   - an HTML report to build/fuzz-coverage/html/index.html.
#
# Usage: tools/fuzz_coverage.sh [target...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
targets=("$@")
((${#targets[@]} == 0)) && targets=(strings printing picture key_intake command_line plain_input)

# Debian names clang 14's tools with their version; any other clang's own
# tools would not read clang 14's profiles.
find_tool() {
  local name
  for name in "$1-14" "$1"; do
    if command -v "$name" >/dev/null; then
      echo "$name"
      return
    fi
  done
  echo "$1 is not installed (Debian package llvm-14)" >&2
  exit 1
}
profdata=$(find_tool llvm-profdata)
cov=$(find_tool llvm-cov)

out=$root/build/fuzz-coverage
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DNIGHTLEDGER_SANITIZE=fuzzer -DNIGHTLEDGER_BENCHMARKS=OFF -DNIGHTLEDGER_FUZZ_COVERAGE=ON >/dev/null
cmake --build "$out" -j 2 --target "${targets[@]/%/_fuzzer}" >/dev/null

profiles=$out/profiles
rm -rf "$profiles" "$out/html"
mkdir -p "$profiles"
objects=()
export ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}"
for target in "${targets[@]}"; do
  binary=$out/tests/fuzz/${target}_fuzzer
  folders=()
  for folder in tests/fuzz/corpus/$target build/fuzz/fuzz-work/corpus/$target; do
    [[ -d $folder ]] && folders+=("$folder")
  done
  # -runs=0: every input of the folders once, nothing new.
  LLVM_PROFILE_FILE="$profiles/$target-%p.profraw" nice -n 10 "$binary" -runs=0 "${folders[@]}" \
    >"$profiles/$target.log" 2>&1 || {
    echo "$target failed on its corpus (log: $profiles/$target.log)" >&2
    exit 1
  }
  objects+=(-object "$binary")
done
"$profdata" merge -sparse "$profiles"/*.profraw -o "$out/merged.profdata"

# Product code only: the tests, the test support and the system's headers
# are left out.
ignore='(^|/)tests/|^/usr/'
"$cov" report "${objects[@]}" -instr-profile="$out/merged.profdata" -ignore-filename-regex="$ignore" \
  -show-region-summary=false -show-branch-summary=false | sed "s|$root/||" | tee "$out/coverage.txt"
"$cov" show "${objects[@]}" -instr-profile="$out/merged.profdata" -ignore-filename-regex="$ignore" \
  -format=html -output-dir="$out/html" -show-line-counts-or-regions
# Lines with code that ran no time, as ranges per file.
"$cov" export "${objects[@]}" -instr-profile="$out/merged.profdata" -ignore-filename-regex="$ignore" \
  -format=lcov | python3 -c '
import sys
root = sys.argv[1] + "/"
source, lines = None, []
def flush():
    if source and lines:
        ranges, start = [], lines[0]
        for previous, line in zip(lines, lines[1:] + [None]):
            if line != previous + 1:
                ranges.append(str(start) if start == previous else f"{start}-{previous}")
                start = line
        name = source.replace(root, "")
        listed = ", ".join(ranges)
        print(f"{name}: {len(lines)} lines: {listed}")
for record in sys.stdin:
    record = record.strip()
    if record.startswith("SF:"):
        source, lines = record[3:], []
    elif record.startswith("DA:"):
        line, count = record[3:].split(",")[:2]
        if int(count) == 0:
            lines.append(int(line))
    elif record == "end_of_record":
        flush()
        source = None
' "$root" >"$out/unreached.txt"
echo
echo "Table: $out/coverage.txt; lines never reached: $out/unreached.txt; report: $out/html/index.html"
