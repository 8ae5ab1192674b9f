#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/releases.sh   (in a clone with its whole history)
# A release is the commit whose message starts with "Release VERSION: ".  Fails unless the newest
# release of CHANGELOG.md has one, and each release that has one holds there the entry it holds
# now in CHANGELOG.md: a released entry never changes.
set -euo pipefail
cd "$(dirname "$0")/.."
entry() { awk -v version="$1" '/^## / { on = $2 == version } on'; }
newest=yes
sed -n 's/^## \([0-9][0-9.]*\) (.*/\1/p' CHANGELOG.md | while read -r version; do
  commit=$(git log --format='%h %s' | awk -v subject="Release $version: " '!found && index($0, " " subject) == length($1) + 1 { print $1; found = 1 }')
  [ -n "$commit$newest" ] || { echo "$version: no release commit"; continue; }
  [ -n "$commit" ] || { echo "FAIL: the newest release, $version, has no commit \"Release $version: ...\"" >&2; exit 1; }
  diff <(git show "$commit:CHANGELOG.md" | entry "$version") <(entry "$version" < CHANGELOG.md) ||
    { echo "FAIL: the entry of $version changed after its release commit $commit" >&2; exit 1; }
  echo "$version: as at its release commit $commit"
  newest=""
done
