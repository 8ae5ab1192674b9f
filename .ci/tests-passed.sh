#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/tests-passed.sh BUILD [LABELS]: fails unless ctest's last run in BUILD passed every test
# the build defines (with LABELS, a regular expression), and says so; on the host or in a root.
set -uo pipefail
log=$1/Testing/Temporary/LastTest.log
results=$(awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
  /^Test [A-Z]/ && !/^Test time/ { print /^Test Passed\.$/, name }' "$log") || { echo "no log"; exit 1; }
passed=$(grep -c '^1 ' <<< "$results") others=$(sed -n 's/^0 //p' <<< "$results" | tr '\n' ' ')
# ctest -N writes a log of its own over the last run's, which is put back.
cp "$log" "$log.last" && defined=$(ctest --test-dir "$1" -N ${2:+-L "$2"} | sed -n 's/^Total Tests: //p') &&
  mv "$log.last" "$log"
echo "$passed passed of the ${defined:=0} defined${others:+; not passed: $others}"
[ "$defined" -gt 0 ] && [ "$passed" -eq "$defined" ] && [ -z "$others" ]
