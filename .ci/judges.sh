# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by .ci/readers.sh, .ci/docs.sh and .ci/run: the rows of .ci/readers, and the functions
# that judge what a reader left, on their arguments alone; tests/ci_judges_test.sh tries them on
# fixtures.
fail() { echo "FAIL: $*" >&2; exit 1; }
# rows READERS: the rows of the file READERS (.ci/readers), one a line, but comments and blanks.
rows() { awk '!/^#/ && NF' "$1"; }
# row_checks CHECKS: a row's CHECK[:ARGUMENT...][,CHECK...], one a line, the check then its
# arguments.
row_checks() { tr ',:' '\n ' <<< "$1"; }
# as_sudo BLOCK: the lines of the file BLOCK, a root block, with sudo before each that starts a
# command: not a blank line, a comment or a line that a line ending in \ continues.
as_sudo() { awk '{ starts = NF && $1 !~ /^#/ && !continued; continued = NF && $1 !~ /^#/ && /\\$/ }
  starts { $0 = "sudo " $0 } { print }' "$1"; }
# ways LEAVES SOURCES WHO: a reader's ways (WAY-only); a slim root has the static libraries.
ways() {
  echo "$([ "$1" != slim ] || echo static) $1 $2 $([ "$3" = root ] && echo root || echo account)"
}
# plan INDEX DOCUMENT WAYS: of the blocks in INDEX (.ci/docs.sh extract's), those a reader taking
# the ways WAYS types, "run|root N NAME", and "output N PRINTED-BY".
plan() { awk -F '\t' -v doc="$2" -v setting=" $3 " '
    $1 != doc || $4 == "ci" { next }
    $4 == "output" { if (typed) print "output", $3, typed; next }
    { typed = $3; n = split($6, ways, " ")
      for (i = 1; i <= n; i++) if (!index(setting, " " ways[i] " ")) typed = ""
      if (typed) print $4, $3, ($5 == "" ? "-" : $5) }' "$1"; }
# snapshot FOLDER [SKIP]: each path under FOLDER but SKIP: type, mode, owners, a file's size and
# time.
snapshot() { find "$1" -path "${2:-}" -prune -o -type d -printf 'd %m %U %G - - %P\n' \
  -o -printf '%y %m %U %G %s %T@ %P\n' | sort; }
# compare WHAT BEFORE AFTER MAY MUST [PATTERN]: the snapshot AFTER holds BEFORE as it was but for
# the paths in the file MAY, and adds only those and paths matching PATTERN; it holds each path in
# the file MUST (MAY and MUST may be one file). A path in MAY that ends in / stands for the folders
# under it, one that ends in "/ links" for the folders and links under it.
compare() {
  awk -v what="$1" -v before_file="$2" -v may_file="$4" -v must_file="$5" -v pattern="${6:-^$}" '
    function path_of(line, i) { for (i = 1; i <= 6; i++) sub(/^[^ ]* /, "", line); return line }
    BEGIN { while ((getline line < before_file) > 0) before[path_of(line)] = line
      while ((getline line < may_file) > 0)
        if (sub(/\/ links$/, "", line)) under_it[line] = "dl"
        else if (sub(/\/$/, "", line)) under_it[line] = "d"; else may[line] = 1
      close(may_file)
      while ((getline line < must_file) > 0) { sub(/\/( links)?$/, "", line); must[line] = 1 } }
    { path = path_of($0); after[path] = 1; under = path
      while (!(under in under_it) && sub(/\/[^\/]*$/, "", under)) {} }
    (path in before && before[path] == $0) || path in may || path ~ pattern { next }
    under in under_it && index(under_it[under], $1) { next }
    { odd = odd " " path (path in before ? " (changed)" : "") }
    END { for (p in before) if (!(p in after)) odd = odd " " p " (gone)"
      for (p in must) if (!(p in after)) odd = odd " " p " (missing)"
      if (odd != "") { print what ": other than the document leaves:" odd; exit 1 } }' "$3" >&2
}
# installed ROOT: the packages dpkg records as installed in ROOT, and their versions.
installed() {
  dpkg-query --admindir="$1/var/lib/dpkg" -W \
    -f '${db:Status-Abbrev} ${binary:Package} ${Version}\n' |
    awk '$1 ~ /^.i/ { print $2, $3 }' | sort; }
# in_usr FILE...: the paths under /usr that FILE names, with the folders merged into /usr.
in_usr() { sed -E 's#^/(bin|sbin|lib[^/]*)/#/usr/\1/#' "$@" | sed -n 's#^/usr/##p' | sort -u; }
# kept ROOT: the paths of standard input that the last path-exclude or path-include of the dpkg
# configuration of ROOT to match them, if any, keeps.
kept() {
  awk -v rules="$(cat "$1"/etc/dpkg/dpkg.cfg.d/* 2> /dev/null)" '
    BEGIN { m = split(rules, line, "\n")
      for (l = 1; l <= m; l++) if (match(line[l], /^path-(ex|in)clude[= ]/)) {
        include[++n] = line[l] ~ /^path-include/; glob = substr(line[l], RLENGTH + 1)
        gsub(/[][.+^$(){}|\\]/, "\\\\&", glob); gsub(/\*/, ".*", glob); gsub(/\?/, ".", glob)
        re[n] = "^" glob "$" } }
    { keep = 1; for (i = 1; i <= n; i++) if ($0 ~ re[i]) keep = include[i]; if (keep) print }'; }
# as_recorded ROOT FILES: /usr (FILES/usr-after) as it was (FILES/usr-before), and dpkg's record of
# the packages installed since FILES/packages-before (what the dpkg of ROOT leaves out need not be
# there) and what their scripts make; writes FILES/packages-after, and its working files there.
as_recorded() {
  local root=$1 work=$2 added
  installed "$root" > "$work/packages-after"
  added=$(comm -23 "$work/packages-before" "$work/packages-after" | tr '\n' ' ')
  [ -z "$added" ] || fail "packages removed or changed: $added"
  added=$(comm -13 "$work/packages-before" "$work/packages-after" | cut -d ' ' -f 1)
  ! grep -qE '^odd-cell(:|$)' <<< "$added" || fail "the package odd-cell is still installed"
  # shellcheck disable=SC2086 # one package a word
  { [ -z "$added" ] || dpkg-query --admindir="$root/var/lib/dpkg" -L $added; } > "$work/dpkg-lists"
  in_usr "$work/dpkg-lists" > "$work/listed" &&
    kept "$root" < "$work/dpkg-lists" | in_usr > "$work/kept"
  { in_usr "$root"/var/lib/dpkg/alternatives/* && echo local/ && cat "$work/listed" &&
    comm -23 "$work/listed" <(cut -d ' ' -f 7- "$work/usr-before" | sort) | sed 's#$#/ links#'
  } > "$work/may"
  compare /usr "$work"/{usr-before,usr-after,may,kept} '(^|/)__pycache__(/|$)|^share/mime/'
}
# found_in WHERE HOME PATH...: the four lines a probe printed, the program and its page in the
# shell, then at the next login, are one program and one page, in /usr's own folders (/bin is
# /usr/bin) when WHERE is root (no page, man's "No manual entry", for root-without-pages), else
# under HOME's ~/.local.
found_in() {
  local where=$1 home=$2 bin man
  shift 2 && set -- "${@/#\/bin\///usr/bin/}"
  bin=$home/.local/bin/odd-cell man=$home/.local/share/man/man1/odd-cell.1
  [[ $where != root* ]] || bin=/usr/bin/odd-cell man=/usr/share/man/man1/odd-cell.1
  [ "$where" != root-without-pages ] || man="No manual entry for odd-cell"
  [[ $# -eq 4 && $1 == "$bin" && $3 == "$1" && $2 == "$man"* && $4 == "$2" ]]
}
# verdicts LOG: what blhc and hardening-check printed in LOG, one verdict a line, but a pass: blhc's
# "FLAGS missing (FLAG)" without the command after it, hardening-check's "TEST: VERDICT".
verdicts() { sed -E '/^\//d; s/^ +//; /: yes/d; /^[A-Z]+FLAGS missing/s/: .*//' "$1" | sort -u; }
# explained VERDICTS DOCUMENT: a failed checker's verdicts, the lines of VERDICTS, are there and
# each is one that DOCUMENT names in backquotes, where it explains it.
explained() {
  local verdict
  [ -s "$1" ] || fail "a checker failed without a verdict"
  while IFS= read -r verdict; do
    grep -qF -- "\`$verdict\`" "$2" || fail "a verdict that $2 does not explain: $verdict"
  done < "$1"
}
