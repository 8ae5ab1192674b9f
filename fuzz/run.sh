#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: fuzz/run.sh [SECONDS]
# Builds the fuzz target and fuzzes the whole run for SECONDS (60 by default), starting from the
# seed corpus and the golden inputs: two thirds of the time on inputs of up to 4 KB, where the
# format's branches are and executions are fast, then the rest on inputs of up to 140,000 bytes,
# which hold two squares of the largest size whole; each phase runs at least one second.  New
# inputs go to build/fuzz/corpus; an input that breaks a check or trips a sanitizer is left in
# build/fuzz/ and the script fails.  Then it shows that its checks can fail: built with a wrong
# cell planted in its model (ODD_CELL_FUZZ_PLANTED_FAULT), the fuzzer must report it within 20 s.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in
'' | *[!0-9]* | 0) echo "usage: fuzz/run.sh [SECONDS], a whole number of seconds from 1" >&2; exit 2 ;;
esac
# libFuzzer takes -max_total_time=0 for no limit at all, hence the floor of one second.
large_seconds=$((seconds / 3 > 0 ? seconds / 3 : 1))
small_seconds=$((seconds - large_seconds > 0 ? seconds - large_seconds : 1))

mkdir -p build
cmake --workflow --preset fuzz > build/fuzz-build.log 2>&1 || { cat build/fuzz-build.log; exit 1; }
mkdir -p build/fuzz/corpus

# fuzz MAX_LEN SECONDS [OPTION...]
fuzz() {
  echo "fuzzing inputs of up to $1 bytes for $2 s"
  build/fuzz/fuzz/whole_run_fuzzer -max_total_time="$2" -max_len="$1" -print_final_stats=1 \
    -dict=fuzz/odd-cell.dict -artifact_prefix=build/fuzz/ "${@:3}" \
    build/fuzz/corpus fuzz/corpus tests/golden
}

fuzz 4096 "$small_seconds"
# Two cases of size 262 are 137,820 bytes.  A large seed adds no coverage a small one lacks, so
# it is kept in the corpus on purpose, and mutants may be as long as it from the start.
fuzz 140000 "$large_seconds" -keep_seed=1 -len_control=0

planted=build/fuzz-planted
cmake --preset fuzz -B $planted -DODD_CELL_FUZZ_PLANTED_FAULT=ON > /dev/null
cmake --build $planted > /dev/null
if $planted/fuzz/whole_run_fuzzer -max_total_time=20 -artifact_prefix=$planted/ fuzz/corpus tests/golden \
  > $planted/log 2>&1 || ! grep -q "^broken: the report differs from the model's" $planted/log; then
  echo "fuzz/run.sh: the fuzzer did not report the wrong cell planted in its model: $(tail -n 3 $planted/log)" >&2
  exit 1
fi
echo "the fuzzer reported the wrong cell planted in its model"
