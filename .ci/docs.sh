#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/docs.sh script SUITE        prints, as one script, the blocks marked "ci ... SUITE ..."
#        .ci/docs.sh run SUITE           runs that script, under set -euo pipefail
#        .ci/docs.sh block DOCUMENT NAME  prints the block named NAME in DOCUMENT
#        .ci/docs.sh type SOURCES         (as root, in a fresh Debian root that has git, man-db,
#                                         passwd and sudo) types the documents as people do
# The documents are the Markdown files of the sources; their blocks are marked as docs-blocks.awk says.
# "type" types README.md as root, then as an account made with useradd -m, and BUILDING.md as
# that account, each from a fresh clone in the account's home, in one login shell, block after
# block in the order they stand, under set -euo pipefail, with the checks of docs-checks.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

# extract SOURCES FOLDER: the blocks of the documents in SOURCES, into FOLDER.
extract() {
  local documents
  mkdir -p "$2"
  # README.md last: its test command, after the others a suite runs, leaves the suite's tally.
  mapfile -t documents < <(cd "$1" && find . \( -path ./build -o -path ./stage -o -path ./.git \) -prune -o \
    -name '*.md' ! -path ./README.md -printf '%P\n' | sort)
  (cd "$1" && awk -v out="$2" -f "$here/docs-blocks.awk" "${documents[@]}" README.md) ||
    fail "the documents have blocks that are not marked, or marks that are wrong"
}

case ${1:-} in
run)
  script=$(bash "$0" script "${2:-}")
  printf '%s\n' "$script" | sed 's/^/+ /'
  exec bash -euo pipefail -c "$script" ;;
script | block)
  blocks=$(mktemp -d)
  trap 'rm -rf "$blocks"' EXIT
  extract "$here/.." "$blocks"
  if [ "$1" = script ]; then
    numbers=$(awk -F '\t' -v suite="$2" '$4 == "ci" && index(" " $5 " ", " " suite " ") { print $3 }' "$blocks/index")
  else
    numbers=$(awk -F '\t' -v doc="$2" -v name="$3" '$1 == doc && $4 ~ /^(run|root)$/ && $5 == name { print $3 }' "$blocks/index")
  fi
  [ -n "$numbers" ] || fail "no block is marked for ${*:2}"
  for number in $numbers; do cat "$blocks/$number"; done
  exit ;;
type) sources=$(cd "${2:?usage: $0 type SOURCES}" && pwd) ;;
*) echo "usage: $0 script|run SUITE | block DOCUMENT NAME | type SOURCES" >&2; exit 2 ;;
esac

work=/var/tmp/odd-cell-docs
user=newcomer
rm -rf "$work" && mkdir -p "$work"
extract "$sources" "$work/blocks"
chmod -R a+rX "$work"

echo "=== blocks that are files of the sources, and blocks that CI suites run"
while IFS=$'\t' read -r document line number kind arguments; do
  if [ "$kind" = file ]; then
    cmp -s "$work/blocks/$number" "$sources/$arguments" || fail "$document:$line: the block is not $arguments"
  elif [ "$kind" = ci ]; then
    for suite in $arguments; do
      grep -rqE "docs\.sh (script|run) $suite([^-[:alnum:]]|$)" "$sources/.ci" || fail "$document:$line: no script of .ci runs suite $suite"
      echo "$document:$line: run by the $suite suite"
    done
  fi
done < "$work/blocks/index"

# The sources as a person has them: a clone of a repository, in each account's home.
git init -q "$work/repository"
cp -a "$sources/." "$work/repository/"
git -C "$work/repository" add -A
git -C "$work/repository" -c user.name="the odd-cell authors" -c user.email=odd-cell@odd-cell.invalid \
  commit -q -m "the sources under test"
useradd -m -s /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" > "/etc/sudoers.d/$user"

# type_document DOCUMENT ACCOUNT: types the blocks of DOCUMENT as ACCOUNT, in one new login shell
# that starts in the account's home.
type_document() {
  local session=$work/session.${1%.md}.$2 home
  home=$(getent passwd "$2" | cut -d: -f6)
  [ -d "$home/odd-cell" ] || { git clone -q "$work/repository" "$home/odd-cell" && chown -R "$2:" "$home/odd-cell"; }
  {
    printf 'set -euo pipefail\n. %q\n' "$here/docs-checks.sh"
    awk -F '\t' -v doc="$1" -v blocks="$work/blocks" '
      $1 == doc && $4 ~ /^(run|root|output)$/ {
        printf "docs_%s %s:%s %s/%s %s\n", ($4 == "output" ? "expect" : "block"), $1, $2, blocks, $3, ($4 == "output" ? "" : $4 " " $5)
      }' "$work/blocks/index"
    echo 'docs_end'
  } > "$session"
  grep -q '^docs_block ' "$session" || fail "$1 has no block to type"
  printf '\n=== %s types %s\n' "$2" "$1"
  (cd "$home" && setpriv --reuid="$2" --regid="$2" --init-groups \
    env -i HOME="$home" USER="$2" LOGNAME="$2" SHELL=/bin/bash LANG=C.UTF-8 bash -l "$session" < /dev/null) ||
    fail "$2 could not type $1 as it stands"
}

type_document README.md root
type_document README.md "$user"
type_document BUILDING.md "$user"
printf '\n%s\n' "every block of the documents was typed as it stands, or is run by the CI suite it names"
