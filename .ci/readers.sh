#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/readers.sh roots|type [ROW...]   (as root)
# roots: makes the Debian roots of the readers of .ci/readers (or of the rows numbered ROW, from
# 1); type: has each of them type its document in a fresh copy of its root, and checks what it
# printed and what it left, as HACKING.md says.  Roots are kept in ODD_CELL_CI_CACHE (default
# /var/cache/odd-cell-ci), named after their release, archive and packages.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "$0: run it as root: it makes root file systems and chroots into them" >&2; exit 1; }
# The script runs again as PID 1 of a PID namespace, in a mount namespace: however it ends, its
# processes end and its mounts go with them; the host never sees them.
[ "$$" -eq 1 ] || exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- bash "$0" "$@"
mode=${1:-} && shift $(($# > 0))
[[ $mode =~ ^(roots|type)$ ]] || { echo "usage: $0 roots|type [ROW...]" >&2; exit 2; }
fail() { echo "FAIL: $*" >&2; exit 1; }

cache=${ODD_CELL_CI_CACHE:-/var/cache/odd-cell-ci}
# shellcheck disable=SC2016 # a field of apt-get's format, not the shell's
debian_archive() { apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Identifier: Packages' | sed 's|/*$||' | head -n 1; }
mirror=$(debian_archive) && [ -n "$mirror" ] || mirror=$(apt-get update > /dev/null && debian_archive)
[ -n "$mirror" ] || fail "the machine's apt sources name no Debian archive"
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
mkdir -p "$cache" && blocks=$(mktemp -d "$cache/blocks.XXXXXX")
trap 'rm -rf "$blocks"' EXIT
bash .ci/docs.sh extract "$blocks"
mapfile -t readers < <(grep -v '^#' .ci/readers | grep .)
mapfile -t rows < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else seq "${#readers[@]}"; fi)

# plan DOCUMENT LIBRARIES SOURCES: the blocks of DOCUMENT this reader types, "run|root N NAME", and
# the output blocks after them, "output N PRINTED-BY".
plan() {
  awk -F '\t' -v doc="$1" -v setting=" $2 $3 " '$1 != doc || $4 == "ci" { next }
    $4 == "output" { if (typed) print "output", $3, typed; next }
    { typed = $3; n = split($6, ways, " "); for (i = 1; i <= n; i++) if (!index(setting, " " ways[i] " ")) typed = ""
      if (typed) print $4, $3, ($5 == "" ? "-" : $5) }' "$blocks/index"
}
# root_of DOCUMENT RELEASE LIBRARIES SOURCES: the reader's root, its release and its packages: the
# minimal system, sudo and what the document's root blocks install, from the machine's archive.
root_of() {
  local packages
  packages=$(plan "$1" "$3" "$4" | awk '$1 == "root" { print $2 }' | while read -r number; do
    sed -n 's/^apt-get install -y //p' "$blocks/$number" | tr ' ' '\n' | grep -E '^[a-z0-9][a-z0-9.+-]+$'; done | sort -u)
  # shellcheck disable=SC2086 # one package a word
  echo "$cache/debian-$2-$(printf '%s\n' "$2" "$mirror" sudo "$packages" | sha256sum | cut -c 1-16)" "$2" sudo $packages
}
for row in "${rows[@]}"; do
  # shellcheck disable=SC2086 # the row's words
  read -r root release packages < <(root_of ${readers[$row - 1]})
  [ -d "$root" ] || { echo "making the $release root $root" && rm -rf "$root.partial" &&
    mmdebstrap --variant=minbase --include="${packages// /,}" "$release" "$root.partial" "$mirror" && mv "$root.partial" "$root"; }
done
[ "$mode" = type ] || exit 0

# The sources as a reader has them: a clone of a repository whose release commit has a commit
# after it, or that release commit's source archive.
repository=$cache/repository
rm -rf "$repository" && git init -q "$repository"
git ls-files -z | tar --null -T - -cf - | tar -C "$repository" -xf -
commit() { git -C "$repository" add -A && git -C "$repository" -c user.name="the odd-cell authors" -c user.email=odd-cell@odd-cell.invalid commit -q -m "$1"; }
commit "Release $version: the sources under test" && release_commit=$(git -C "$repository" rev-parse HEAD)
echo "a change after the release" > "$repository/after-the-release" && commit "After the release"
user=newcomer home=/home/newcomer

# snapshot FOLDER SKIP: each path under FOLDER but SKIP, its type, mode, owners, a file's size and time.
snapshot() { find "$1" -path "$2" -prune -o -type d -printf 'd %m %U %G - - %P\n' -o -printf '%y %m %U %G %s %T@ %P\n' | sort; }
# unchanged WHAT BEFORE AFTER [STAYS...]: AFTER holds BEFORE as it was, and adds the paths STAYS.
unchanged() {
  local changed added
  changed=$(comm -23 "$2" "$3" | cut -d ' ' -f 7-)
  added=$(comm -13 <(cut -d ' ' -f 7- "$2" | sort) <(cut -d ' ' -f 7- "$3" | sort))
  [ -z "$changed" ] || fail "$1: changed or gone: $changed"
  [ "$added" = "$(printf '%s\n' "${@:4}" | sort)" ] || fail "$1: added other than the document says stays: $added"
}
line_of() { awk -F '\t' -v n="$1" '$3 == n { print $1 ":" $2 }' "$blocks/index"; }

for row in "${rows[@]}"; do
  read -r document release libraries sources twice checks stays <<< "${readers[$row - 1]}"
  read -r root _ < <(root_of "$document" "$release" "$libraries" "$sources")
  echo "=== reader $row: $document, on $release ($libraries), from the $sources, as $user in its login shell"
  fresh=$cache/reader-$row && rm -rf "$fresh" && cp -a "$root" "$fresh"
  mount --bind /proc "$fresh/proc" && mount --rbind /dev "$fresh/dev"
  if [ "$libraries" = dynamic ]; then
    rm "$fresh"/usr/lib/*/libc.a "$fresh"/usr/lib/gcc/*/*/libstdc++.a
    printf 'path-exclude=/usr/lib/*/libc.a\npath-exclude=/usr/lib/gcc/*/*/libstdc++.a\n' > "$fresh/etc/dpkg/dpkg.cfg.d/no-static-libraries"
  fi
  chroot "$fresh" useradd -m "$user" && echo "$user ALL=(ALL) NOPASSWD: ALL" > "$fresh/etc/sudoers.d/$user"
  if [ "$sources" = clone ]; then folder=odd-cell && git clone -q "$repository" "$fresh$home/$folder"
  else folder=odd-cell-$version && git -C "$repository" archive --format=tar.gz --prefix="$folder/" -o "$fresh$home/$folder.tar.gz" "$release_commit"
  fi
  chroot "$fresh" chown -R "$user:" "$home"
  snapshot "$fresh$home" "$fresh$home/$folder" > "$blocks/home-before" && snapshot "$fresh/usr" - > "$blocks/usr-before"

  # The session: the blocks one after the other, each printing into a file of its own, and the
  # number of the block at hand, or "end".
  session=/var/tmp/odd-cell-session
  rm -rf "$fresh$session" && mkdir -m 777 "$fresh$session"
  plan "$document" "$libraries" "$sources" > "$blocks/plan"
  while read -r kind number name; do
    for _ in 1 $([[ $name != "$twice" || $name == - ]] || echo 2); do
      echo "echo $number > $session/at && exec > $session/$number 2>&1"
      if [ "$kind" = root ]; then awk 'NF && $1 !~ /^#/ && previous !~ /\\$/ { $0 = "sudo " $0 } { print; previous = $0 }' "$blocks/$number"
      else cat "$blocks/$number"; fi
    done
  done < <(grep -v '^output ' "$blocks/plan") > "$fresh$session/script"
  echo "echo end > $session/at" >> "$fresh$session/script"
  script -qec "chroot $(printf %q "$fresh") su - $user -c 'set -e; . $session/script'" /dev/null > /dev/null || true
  at=$(cat "$fresh$session/at" 2> /dev/null) || true
  [ "$at" = end ] || { tail -n 30 "$fresh$session/$at" >&2 || true; fail "$(line_of "$at"): the block did not run to its end; it printed the above"; }
  while read -r _ number printer; do
    cmp -s "$blocks/$number" "$fresh$session/$printer" ||
      fail "$(line_of "$number"): printed other than this: $(diff "$blocks/$number" "$fresh$session/$printer")"
  done < <(grep '^output ' "$blocks/plan")
  echo "typed to its end, each output as shown"

  # The end state: the home and /usr as they were, but for what the document says stays.
  snapshot "$fresh$home" "$fresh$home/$folder" > "$blocks/home-after" && snapshot "$fresh/usr" - > "$blocks/usr-after"
  # shellcheck disable=SC2086 # the paths that stay, one a word
  unchanged "the home" "$blocks/home-before" "$blocks/home-after" ${stays//VERSION/$version}
  unchanged /usr "$blocks/usr-before" "$blocks/usr-after"
  echo "the home and /usr as they were, but for: ${stays:-nothing}"
  sources_in_root=$home/$folder
  for check in ${checks//,/ }; do
    case $check in
    tests:*)
      # Every test the build defines (with the label, if named) ran and passed, as the log of the
      # last ctest run says, which ctest -N then overwrites.
      IFS=: read -r _ build label <<< "$check"
      passed=$(grep -c '^Test Passed\.$' "$fresh$sources_in_root/$build/Testing/Temporary/LastTest.log") || true
      defined=$(chroot "$fresh" su "$user" -c "ctest --test-dir $sources_in_root/$build -N ${label:+-L $label}" | sed -n 's/^Total Tests: //p')
      [[ ${defined:-0} -gt 0 && $passed == "$defined" ]] || fail "$build: $passed tests passed of the ${defined:-0} defined"
      echo "$build: all $passed tests passed" ;;
    hardened)
      # Debian's checkers, from the host: blhc on every command of the build, hardening-check on the
      # staged program but for control flow protection, which it cannot see though the flag is there.
      { echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)"
        chroot "$fresh" su "$user" -c "ninja -C $sources_in_root/build/plain -t commands"; } > "$blocks/build.log"
      blhc --bindnow "$blocks/build.log" || fail "blhc finds flags missing in the build"
      hardening-check --nocfprotection "$fresh$sources_in_root/stage/usr/bin/odd-cell" ;;
    reproducible)
      # Root builds the account's package and archive byte for byte; their files carry the newest
      # release's time, or SOURCE_DATE_EPOCH when it is set.
      for build in rebuilt dated; do
        epoch=$([ "$build" = rebuilt ] || echo SOURCE_DATE_EPOCH=1000000000)
        chroot "$fresh" sh -c "rm -rf /root/$build && cp -a $sources_in_root /root/$build && cd /root/$build && rm -rf build/package &&
          env $epoch cmake --workflow --preset package" > "$blocks/$build.log" 2>&1 || { tail -n 30 "$blocks/$build.log"; fail "root's build failed"; }
      done
      released=$(date -u -d "$(sed -n 's/^## [0-9.]* (\([-0-9]* [0-9:]* UTC\)).*/\1/p' CHANGELOG.md | head -n 1)" '+%F %T')
      for made in "$fresh$sources_in_root"/build/package/*.{deb,tar.gz}; do
        cmp "$made" "$fresh/root/rebuilt/build/package/${made##*/}" || fail "${made##*/}: root builds other bytes than the account"
        for dated in "$released:$made" "2001-09-09 01:46:40:$fresh/root/dated/build/package/${made##*/}"; do
          times=$(if [[ $made == *.deb ]]; then dpkg-deb --fsys-tarfile "${dated:20}"; else zcat "${dated:20}"; fi |
            tar -tv --full-time --utc | awk '{ print $4, $5 }' | sort -u)
          [ "$times" = "${dated:0:19}" ] || fail "${dated:20}: files of $times, not of ${dated:0:19}"
        done
      done
      echo "root builds the same bytes; the dates are the newest release's, or SOURCE_DATE_EPOCH" ;;
    source-archive)
      zcat "$fresh$home/odd-cell-$version.tar.gz" | cmp - <(git -C "$repository" archive --prefix="odd-cell-$version/" "$release_commit") ||
        fail "the source archive is not the release commit's" ;;
    *) fail "no check $check" ;;
    esac
  done
  umount -R "$fresh/dev" "$fresh/proc" && rm -rf "$fresh"
  echo "reader $row passed"
done
