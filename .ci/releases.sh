#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/releases.sh (in a clone with its whole history): each release of CHANGELOG.md as at
# its release commit, found as BUILDING.md finds it, as HACKING.md says.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "FAIL: $*" >&2; exit 1; }
entry() { awk -v version="$1" '/^## / { on = $2 == version } on'; }
newest=yes
sed -n 's/^## \([0-9][0-9.]*\) (.*/\1/p' CHANGELOG.md | while read -r version; do
  commits=$(git log --format='%H %s' | sed -n "s/^\([0-9a-f]*\) Release ${version//./\\.}: .*/\1/p")
  [ -n "$commits$newest" ] || { echo "$version: no release commit"; continue; }
  [ -n "$commits" ] || fail "the newest release, $version, has no commit \"Release $version: ...\""
  [ "$(wc -l <<< "$commits")" -eq 1 ] || [ "$version" = 1.2.0 ] ||
    fail "$version has more than one release commit: ${commits//$'\n'/ }"
  commit=$(head -n 1 <<< "$commits")
  diff <(git show "$commit:CHANGELOG.md" | entry "$version") <(entry "$version" < CHANGELOG.md) ||
    fail "the entry of $version changed after its release commit $commit"
  later=$([ -z "$newest" ] || git log --format='%h %at %ct' "$commit" | tail -n +2 |
    awk -v dated="$(git log -1 --format=%at "$commit")" '$2 > dated || $3 > dated { print $1 }')
  [ -z "$later" ] ||
    fail "the release commit of $version is dated before commits it holds: ${later//$'\n'/ }"
  echo "$version: as at its release commit ${commit:0:7}" && newest=""
done
