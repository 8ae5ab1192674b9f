#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/readers.sh roots|type [ROW...]   (as root)
# roots: makes the bare Debian roots of the readers of .ci/readers (or of the rows numbered ROW,
# from 1); type: has each of them type its document in a fresh copy of its root, and checks what
# it printed and what it left, as HACKING.md says.  Roots, and what apt downloads in them, are
# kept in ODD_CELL_CI_CACHE (default /var/cache/odd-cell-ci).
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "$0: run it as root: it makes root file systems and chroots into them"
# The script runs again as PID 1 of a PID namespace, in a mount namespace: however it ends, its
# processes end and its mounts go with them; the host never sees them.
[ "$$" -eq 1 ] ||
  exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- bash "$0" "$@"
mode=${1:-} && shift $(($# > 0))
[[ $mode =~ ^(roots|type)$ ]] || { echo "usage: $0 roots|type [ROW...]" >&2; exit 2; }

cache=${ODD_CELL_CI_CACHE:-/var/cache/odd-cell-ci}
# A reader still typing after this many seconds fails, naming its block.
limit=${ODD_CELL_READER_SECONDS:-1200}
# shellcheck disable=SC2016 # a field of apt-get's format, not the shell's
debian_archive() {
  apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Identifier: Packages' |
    sed 's|/*$||' | head -n 1
}
mirror=$(debian_archive) && [ -n "$mirror" ] || mirror=$(apt-get update > /dev/null && debian_archive)
[ -n "$mirror" ] || fail "the machine's apt sources name no Debian archive"
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
mkdir -p "$cache" && blocks=$(mktemp -d "$cache/blocks.XXXXXX")
trap 'rm -rf "$blocks"' EXIT
bash .ci/docs.sh extract "$blocks"
mapfile -t readers < <(grep -v '^#' .ci/readers | grep .)
mapfile -t rows < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else seq "${#readers[@]}"; fi)

# plan DOCUMENT LIBRARIES SOURCES WHO: the blocks of DOCUMENT this reader types, "run|root N NAME",
# and the output blocks after them, "output N PRINTED-BY".
plan() {
  awk -F '\t' -v doc="$1" -v setting=" $2 $3 $([ "$4" = root ] && echo root || echo account) " '
    $1 != doc || $4 == "ci" { next }
    $4 == "output" { if (typed) print "output", $3, typed; next }
    { typed = $3; n = split($6, ways, " ")
      for (i = 1; i <= n; i++) if (!index(setting, " " ways[i] " ")) typed = ""
      if (typed) print $4, $3, ($5 == "" ? "-" : $5) }' "$blocks/index"
}
# root_of RELEASE WHO: the reader's root, and what it holds beyond the minimal system: sudo for an
# account, nothing for root; never what a document installs.
root_of() {
  local packages && packages=$([ "$2" = root ] || echo sudo)
  # shellcheck disable=SC2086 # no word, or one
  echo "$cache/debian-$1-$(printf '%s\n' "$1" "$mirror" "$packages" | sha256sum | cut -c 1-16)" $packages
}
for row in "${rows[@]}"; do
  read -r _ release _ _ who _ <<< "${readers[$row - 1]}"
  read -r root packages < <(root_of "$release" "$who")
  # The archive may be a snapshot whose testing has outlived its Release file.
  [ -d "$root" ] || { echo "making the $release root $root" && rm -rf "$root.partial" &&
    mmdebstrap --variant=minbase ${packages:+--include=$packages} --dpkgopt=force-unsafe-io \
      --aptopt='Acquire::Check-Valid-Until "false"' "$release" "$root.partial" "$mirror" &&
    mv "$root.partial" "$root"; }
done
[ "$mode" = type ] || exit 0

# The sources as a reader has them: a clone of a repository whose release commit has a commit
# after it, or that release commit's source archive.
repository=$blocks/repository && git init -q "$repository"
git ls-files -z | tar --null -T - -cf - | tar -C "$repository" -xf -
commit() {
  git -C "$repository" add -A &&
    git -C "$repository" -c user.name="the odd-cell authors" -c user.email=odd-cell@odd-cell.invalid \
      commit -q -m "$1"
}
commit "Release $version: the sources under test" && release_commit=$(git -C "$repository" rev-parse HEAD)
echo "a change after the release" > "$repository/after-the-release" && commit "After the release"

# snapshot FOLDER SKIP: each path under FOLDER but SKIP: type, mode, owners, a file's size and time.
snapshot() {
  find "$1" -path "$2" -prune -o -type d -printf 'd %m %U %G - - %P\n' -o -printf '%y %m %U %G %s %T@ %P\n' |
    sort
}
# compare WHAT BEFORE AFTER MAY MUST [PATTERN]: the snapshot AFTER holds each path of BEFORE as it
# was, but for the paths in the file MAY, and adds only those and paths that match PATTERN; each
# path in the file MUST is in AFTER.  A path in MAY that ends in / stands for the folders and
# links under it.
compare() {
  awk -v what="$1" -v pattern="${6:-^$}" '
    { path = $0 }
    FILENAME == ARGV[1] || FILENAME == ARGV[4] { for (i = 1; i <= 6; i++) sub(/^[^ ]* /, "", path) }
    FILENAME == ARGV[1] { before[path] = $0; next }
    FILENAME == ARGV[2] { if (sub(/\/$/, "", path)) folders[path] = 1; else may[path] = 1; next }
    FILENAME == ARGV[3] { sub(/\/$/, "", path); must[path] = 1; next }
    { after[path] = 1; folder = path; sub(/\/[^\/]*$/, "", folder) }
    before[path] == $0 || path in may || path ~ pattern { next }
    $1 ~ /^[dl]$/ && (path in folders || folder in folders) { next }
    { odd = odd " " path (path in before ? " (changed)" : "") }
    END { for (p in before) if (!(p in after)) odd = odd " " p " (gone)"
      for (p in must) if (!(p in after)) odd = odd " " p " (missing)"
      if (odd != "") { print what ": other than the document leaves:" odd; exit 1 } }' \
    "$2" "$4" "$5" "$3" >&2 || exit 1
}
# installed ROOT: the packages dpkg records as installed in ROOT, and their versions.
installed() {
  dpkg-query --admindir="$1/var/lib/dpkg" -W -f '${db:Status-Abbrev} ${binary:Package} ${Version}\n' |
    awk '$1 ~ /^.i/ { print $2, $3 }' | sort
}
# in_usr FILE...: the paths under /usr that FILE names, with the folders merged into /usr.
in_usr() { sed -E 's#^/(bin|sbin|lib[^/]*)/#/usr/\1/#' "$@" | sed -n 's#^/usr/##p' | sort -u; }
# as_recorded ROOT DYNAMIC: /usr in ROOT holds what it held before, as it was, and adds exactly the
# files dpkg records for the packages the document installed (but the static libraries where
# DYNAMIC is set), the links of its alternatives, and what the packages' own scripts make there:
# compiled Python, the MIME database, folders in /usr/local and links in the packages' folders.
as_recorded() {
  local added
  installed "$1" > "$blocks/packages-after"
  added=$(comm -23 "$blocks/packages-before" "$blocks/packages-after" | tr '\n' ' ')
  [ -z "$added" ] || fail "packages removed or changed: $added"
  added=$(comm -13 "$blocks/packages-before" "$blocks/packages-after" | cut -d ' ' -f 1)
  ! grep -q '^odd-cell:' <<< "$added" || fail "the package odd-cell is still installed"
  # shellcheck disable=SC2086 # one package a word
  { [ -z "$added" ] || dpkg-query --admindir="$1/var/lib/dpkg" -L $added; } | in_usr |
    sed -E "${2:+\#^lib/.*/lib(c|stdc\+\+)\.a\$#d}" > "$blocks/listed"
  { in_usr "$1"/var/lib/dpkg/alternatives/* && echo local/ && cat "$blocks/listed" &&
    comm -23 "$blocks/listed" <(cut -d ' ' -f 7- "$blocks/usr-before" | sort) | sed 's#$#/#'
  } > "$blocks/may"
  compare /usr "$blocks/usr-before" "$blocks/usr-after" "$blocks/may" "$blocks/listed" \
    '(^|/)__pycache__(/|$)|^share/mime/'
}
line_of() { awk -F '\t' -v n="$1" '$3 == n { print $1 ":" $2 }' "$blocks/index"; }

for row in "${rows[@]}"; do
  read -r document release libraries sources who twice checks stays <<< "${readers[$row - 1]}"
  read -r root _ < <(root_of "$release" "$who")
  user=newcomer home=/home/newcomer start=$SECONDS
  [ "$who" != root ] || user=root home=/root
  echo "=== reader $row: $document, on $release ($libraries), from the $sources, as $user ($who)"
  fresh=$cache/reader-$row && rm -rf "$fresh" && cp -a "$root" "$fresh" && mkdir -p "$cache/apt-reader-$row"
  mount --bind /proc "$fresh/proc" && mount --rbind /dev "$fresh/dev" &&
    mount --bind "$cache/apt-reader-$row" "$fresh/var/cache/apt/archives"
  [ "$libraries" = static ] || printf 'path-exclude=/usr/lib/%s\n' '*/libc.a' 'gcc/*/*/libstdc++.a' \
    > "$fresh/etc/dpkg/dpkg.cfg.d/no-static-libraries"
  if [ "$who" != root ]; then
    chroot "$fresh" useradd -m -s "$([ "$who" = account ] && echo /bin/sh || echo /bin/bash)" "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" > "$fresh/etc/sudoers.d/$user"
    [ "$who" = account ] || printf '# Read by bash in place of ~/.profile\nexport HISTCONTROL=ignoreboth\n' \
      > "$fresh$home/.bash_profile"
  fi
  if [ "$sources" = clone ]; then folder=odd-cell && git clone -q "$repository" "$fresh$home/$folder"
  else folder=odd-cell-$version
    git -C "$repository" archive --format=tar.gz --prefix="$folder/" -o "$fresh$home/$folder.tar.gz" \
      "$release_commit"
  fi
  chroot "$fresh" chown -R "$user:" "$home"
  snapshot "$fresh$home" "$fresh$home/$folder" > "$blocks/home-before"
  snapshot "$fresh/usr" - > "$blocks/usr-before"
  installed "$fresh" > "$blocks/packages-before"

  # The session: the blocks one after the other, each printing into a file of its own, and the
  # number of the block at hand, or "end"; after each block named by found:, where the shell and
  # a new login shell find odd-cell and its page.
  session=/var/tmp/odd-cell-session
  rm -rf "$fresh$session" && mkdir -m 777 "$fresh$session"
  plan "$document" "$libraries" "$sources" "$who" > "$blocks/plan"
  found=" $(sed -n 's/.*found:\([^,]*\).*/\1/p' <<< "$checks" | tr : ' ') "
  probe='command -v odd-cell; man -w odd-cell'
  # shellcheck disable=SC2016 # expanded in the session
  login='env -i HOME="$HOME" USER="$USER" LOGNAME="$LOGNAME" TERM="$TERM" "$SHELL" -l -c'
  while read -r kind number name; do
    for _ in 1 $([[ $name != "$twice" || $name == - ]] || echo 2); do
      echo "echo $number > $session/at && exec > $session/$number 2>&1"
      if [ "$kind" = root ] && [ "$who" != root ]; then
        awk 'NF && $1 !~ /^#/ && previous !~ /\\$/ { $0 = "sudo " $0 }
          { print; previous = $0 }' "$blocks/$number"
      else cat "$blocks/$number"; fi
      [[ $found != *" $name "* ]] || echo "{ $probe; $login '$probe'; } > $session/found-$name 2>&1 || true"
    done
  done < <(grep -v '^output ' "$blocks/plan") > "$fresh$session/script"
  echo "echo end > $session/at" >> "$fresh$session/script"
  # In PID and mount namespaces of its own: when the time is up, its processes all end with it.
  status=0
  timeout -k 10 "$limit" unshare --pid --fork --kill-child --mount-proc="$fresh/proc" \
    script -qec "chroot $(printf %q "$fresh") su - $user -c 'set -e; . $session/script'" /dev/null \
    > /dev/null || status=$?
  at=$(cat "$fresh$session/at" 2> /dev/null) || true
  [[ $status != 12[45] && $status != 137 ]] || fail "$(line_of "$at"): the block had not ended after $limit s"
  [ "$at" = end ] || { tail -n 30 "$fresh$session/$at" >&2 || true
    fail "$(line_of "$at"): the block did not run to its end; it printed the above"; }
  while read -r _ number printer; do
    printed=$fresh$session/$printer
    cmp -s "$blocks/$number" "$printed" || fail "$(line_of "$number"): printed other than this:" \
      "$(diff "$blocks/$number" "$printed")"
  done < <(grep '^output ' "$blocks/plan")
  echo "typed to its end, each output as shown"

  # The end state: the home as it was, but for what the row says the document leaves, and /usr.
  snapshot "$fresh$home" "$fresh$home/$folder" > "$blocks/home-after"
  snapshot "$fresh/usr" - > "$blocks/usr-after"
  # shellcheck disable=SC2086 # the paths, one a word
  { [ -z "$stays" ] || printf '%s\n' ${stays//VERSION/$version}; } > "$blocks/stays"
  compare "the home" "$blocks/home-before" "$blocks/home-after" "$blocks/stays" "$blocks/stays"
  as_recorded "$fresh" "$([ "$libraries" = static ] || echo dynamic)"
  echo "the home as it was, but for: ${stays:-nothing}; /usr as it was, but for what dpkg records of $(
    comm -13 "$blocks/packages-before" "$blocks/packages-after" | wc -l) packages"
  sources_in_root=$home/$folder
  for check in ${checks//,/ }; do
    case $check in
    tests:*)
      # Every test the build defines (with the label, if named) ran and passed, as ctest's last log
      # in the root says.
      IFS=: read -r _ build label <<< "$check"
      chroot "$fresh" runuser -u "$user" -- bash -c "$(cat .ci/tests-passed.sh)" tests-passed \
        "$sources_in_root/$build" "$label" || fail "$build: not every test passed" ;;
    found:*)
      # After each block named, the shell and a new login shell find the program and its page,
      # under /usr after a root block, in the home after another.
      for name in $(tr : ' ' <<< "${check#found:}"); do
        where=$(awk -v name="$name" -v home="$home" '$3 == name { print ($1 == "root" ? "/usr" : home) }' \
          "$blocks/plan")
        paths=(); mapfile -t paths < "$fresh$session/found-$name" || true
        [[ ${#paths[@]} -eq 4 && ${paths[0]} == "$where"*/bin/odd-cell && ${paths[2]} == "${paths[0]}" &&
          ${paths[1]} == "$where"*/man1/odd-cell.1* && ${paths[3]} == "${paths[1]}" ]] ||
          fail "after the block $name, the program and its page are not both found in $where, now and" \
            "at the next login: ${paths[*]}"
        echo "after the block $name, found now and at the next login: ${paths[0]} ${paths[1]}"
      done ;;
    hardened)
      # Debian's checkers, from the host: blhc on every command of the build, hardening-check on the
      # staged program but for control flow protection, which it cannot see though the flag is
      # there, and but for the one verdict on fortified functions that BUILDING.md explains.
      { echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)"
        chroot "$fresh" runuser -u "$user" -- ninja -C "$sources_in_root/build/plain" -t commands
      } > "$blocks/build.log"
      blhc --bindnow "$blocks/build.log" || fail "blhc finds flags missing in the build"
      program=$fresh$sources_in_root/stage/usr/bin/odd-cell
      hardening-check --nocfprotection "$program" ||
        { hardening-check --nocfprotection --nofortify "$program" &&
          [ "$(hardening-check --verbose "$program" | grep -o 'unprotected: .*')" = 'unprotected: memset' ]
        } ||
        fail "hardening-check fails the program" ;;
    reproducible)
      # Root builds the account's package and archive byte for byte; their files carry the newest
      # release's time, or SOURCE_DATE_EPOCH when it is set.
      for build in rebuilt dated; do
        epoch=$([ "$build" = rebuilt ] || echo SOURCE_DATE_EPOCH=1000000000)
        chroot "$fresh" sh -c "rm -rf /root/$build && cp -a $sources_in_root /root/$build &&
          cd /root/$build && rm -rf build/package && env $epoch cmake --workflow --preset package" \
          > "$blocks/$build.log" 2>&1 ||
          { tail -n 30 "$blocks/$build.log"; fail "root's build failed"; }
      done
      released=$(sed -n 's/^## [0-9.]* (\([-0-9]* [0-9:]* UTC\)).*/\1/p' CHANGELOG.md | head -n 1)
      released=$(date -u -d "$released" '+%F %T')
      for made in "$fresh$sources_in_root"/build/package/*.{deb,tar.gz}; do
        cmp "$made" "$fresh/root/rebuilt/build/package/${made##*/}" ||
          fail "${made##*/}: root builds other bytes than the account"
        for dated in "$released:$made" "2001-09-09 01:46:40:$fresh/root/dated/build/package/${made##*/}"; do
          times=$(if [[ $made == *.deb ]]; then dpkg-deb --fsys-tarfile "${dated:20}"
            else zcat "${dated:20}"; fi |
            tar -tv --full-time --utc | awk '{ print $4, $5 }' | sort -u)
          [ "$times" = "${dated:0:19}" ] || fail "${dated:20}: files of $times, not of ${dated:0:19}"
        done
      done
      echo "root builds the same bytes; the dates are the newest release's, or SOURCE_DATE_EPOCH" ;;
    source-archive)
      zcat "$fresh$home/odd-cell-$version.tar.gz" |
        cmp - <(git -C "$repository" archive --prefix="odd-cell-$version/" "$release_commit") ||
        fail "the source archive is not the release commit's" ;;
    *) fail "no check $check" ;;
    esac
  done
  umount -R "$fresh/dev" "$fresh/proc" "$fresh/var/cache/apt/archives" && rm -rf "$fresh"
  echo "reader $row passed in $((SECONDS - start)) s"
done
