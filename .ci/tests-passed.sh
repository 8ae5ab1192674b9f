#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/tests-passed.sh BUILD [LABELS [MAY_SKIP]]
# Fails unless ctest's last run in BUILD passed every test the build defines (with LABELS, a regular
# expression), but those named as MAY_SKIP matches, which may skip, and says so; on the host or in a
# root. ctest logs a skip as passed: a test that skips says SKIPPED:.
set -uo pipefail
log=$1/Testing/Temporary/LastTest.log
# Each test's result: 0 not passed, 1 passed, 2 skipped as it may, 3 skipped.
results=$(awk -v may="${3:-^$}" '/^[0-9]+\/[0-9]+ Test: / { name = $3; skip = 0 }
  /^SKIPPED: / { skip = 1 }
  /^Test [A-Z]/ && !/^Test time/ {
    print !/^Test Passed\.$/ ? 0 : !skip ? 1 : name ~ may ? 2 : 3, name }
  ' "$log") || { echo "no log"; exit 1; }
passed=$(grep -c '^1 ' <<< "$results") skips=$(grep -c '^2 ' <<< "$results")
others=$(sed -n 's/^0 //p; s/^3 \(.*\)/\1 (skipped)/p' <<< "$results" | tr '\n' ' ')
# ctest -N writes a log of its own over the last run's, which is put back.
cp "$log" "$log.last" &&
  defined=$(ctest --test-dir "$1" -N ${2:+-L "$2"} | sed -n 's/^Total Tests: //p') &&
  mv "$log.last" "$log"
skipped=$([ "$skips" -eq 0 ] || echo ", $skips skipped as they may")
echo "$passed passed$skipped of the ${defined:=0} defined${others:+; not passed: $others}"
[ "$defined" -gt 0 ] && [ $((passed + skips)) -eq "$defined" ] && [ -z "$others" ]
