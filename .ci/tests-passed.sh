#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/tests-passed.sh BUILD [LABELS]
# Prints ctest's tally from its JUnit file BUILD/test-results.xml, and the names of the tests it
# skipped; fails unless every test the build in BUILD defines (with LABELS, a regular expression,
# when given) ran and passed.
set -uo pipefail
defined=$(ctest --test-dir "$1" -N ${2:+-L "$2"} | sed -n 's/^Total Tests: //p')
attributes=$(tr '\n\t' '  ' 2> /dev/null < "$1/test-results.xml" | grep -o '<testsuite [^>]*>') || { echo "no test results in $1"; exit 1; }
figure() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<< "$attributes"; }
tests=$(figure tests) failures=$(figure failures) skipped=$(($(figure skipped) + $(figure disabled)))
echo "$((tests - failures - skipped)) passed, $failures failed, $skipped skipped, of the ${defined:=0} defined$(awk -F '"' \
  '/<testcase / && /status="(notrun|disabled)"/ { printf " %s", $2 }' "$1/test-results.xml")"
[ "$tests" -gt 0 ] && [ "$tests" -eq "$defined" ] && [ "$failures" -eq 0 ] && [ "$skipped" -eq 0 ]
