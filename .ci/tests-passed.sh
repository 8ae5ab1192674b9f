#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/tests-passed.sh RESULTS [COUNT]
# Prints ctest's tally from its JUnit file RESULTS, and the names of the tests it skipped; fails
# unless the file counts some tests (COUNT of them, when given), no failure and no skip.
set -uo pipefail
attributes=$(tr '\n\t' '  ' 2> /dev/null < "$1" | grep -o '<testsuite [^>]*>') || { echo "no test results in $1"; exit 1; }
figure() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<< "$attributes"; }
tests=$(figure tests) failures=$(figure failures) skipped=$(($(figure skipped) + $(figure disabled)))
echo "$((tests - failures - skipped)) passed, $failures failed, $skipped skipped${2:+, of the $2 defined}$(awk -F '"' \
  '/<testcase / && /status="(notrun|disabled)"/ { printf " %s", $2 }' "$1")"
[ "$tests" -gt 0 ] && [ "$tests" -eq "${2:-$tests}" ] && [ "$failures" -eq 0 ] && [ "$skipped" -eq 0 ]
