#!/usr/bin/env bash
# Usage: fuzz/run.sh [SECONDS]
# Builds the fuzz target and fuzzes the whole run for SECONDS (60 by default), starting from the
# seed corpus and the golden inputs.  New inputs go to build/fuzz/corpus; an input that breaks a
# check or trips a sanitizer is left in build/fuzz/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset fuzz > /dev/null
mkdir -p build/fuzz/corpus
build/fuzz/fuzz/whole_run_fuzzer -max_total_time="${1:-60}" -max_len=4096 -print_final_stats=1 \
  -dict=fuzz/odd-cell.dict -artifact_prefix=build/fuzz/ \
  build/fuzz/corpus fuzz/corpus tests/golden
