#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/readers.sh [ROW...]   (as root)
# Has each reader of .ci/readers (or those of the rows numbered ROW) type its document in a copy of
# its bare root, made if missing, and checks what it printed and left, as HACKING.md says.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck disable=SC1091 # the checkers, tried by tests/ci_judges_test.sh
. .ci/judges.sh
[ "$(id -u)" -eq 0 ] || fail "$0: run it as root: it makes root file systems and chroots into them"
# Again as PID 1 of a PID and mount namespace: however it ends, its processes and mounts go with it.
[ "$$" -eq 1 ] ||
  exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- bash "$0" "$@"

cache=${ODD_CELL_CI_CACHE:-/var/cache/odd-cell-ci} limit=${ODD_CELL_READER_SECONDS:-1200}
# shellcheck disable=SC2016 # a field of apt-get's format, not the shell's
archive() {
  apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Identifier: Packages' | sed -n '1s|/*$||p'
}
mirror=$(archive) && [ -n "$mirror" ] || mirror=$(apt-get update > /dev/null && archive)
[ -n "$mirror" ] || fail "the machine's apt sources name no Debian archive"
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
mkdir -p "$cache" && blocks=$(mktemp -d "$cache/blocks.XXXXXX") && trap 'rm -rf "$blocks"' EXIT
bash .ci/docs.sh extract "$blocks"
mapfile -t readers < <(grep -v '^#' .ci/readers | grep .)
mapfile -t rows < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else seq "${#readers[@]}"; fi)

# The sources: a clone of a repository with a commit after its release, or that release's archive.
repository=$blocks/repository && git init -q "$repository"
git ls-files -z | tar --null -T - -cf - | tar -C "$repository" -xf -
commit() {
  git -C "$repository" add -A && git -C "$repository" -c user.name="the odd-cell authors" \
    -c user.email=odd-cell@odd-cell.invalid commit -q -m "$1"
}
commit "Release $version: the sources under test" && release_commit=$(git -C "$repository" rev-parse HEAD)
echo "a change after the release" > "$repository/after-the-release" && commit "After the release"

line_of() { awk -F '\t' -v n="$1" '$3 == n { print $1 ":" $2 }' "$blocks/index"; }

for row in "${rows[@]}"; do
  read -r document release libraries sources who twice checks stays <<< "${readers[$row - 1]}"
  # The bare root: the minimal system, and sudo for an account. The archive may be a snapshot whose
  # testing has outlived its Release file.
  packages=$([ "$who" = root ] || echo sudo)
  root=$cache/debian-$release-$(printf '%s\n' "$release" "$mirror" "$packages" | sha256sum | cut -c 1-16)
  exec 9> "$root.lock" && flock 9
  [ -d "$root" ] || { echo "making the $release root $root" && rm -rf "$root.partial" &&
    mmdebstrap --variant=minbase ${packages:+--include=$packages} --dpkgopt=force-unsafe-io \
      --aptopt='Acquire::Check-Valid-Until "false"' "$release" "$root.partial" "$mirror" &&
    mv "$root.partial" "$root"; }
  # A root made more than 12 hours ago follows its archive first: the document's apt-get changes
  # only what it installs. Under the lock, as the copy is made.
  [ -z "$(find "$root" -maxdepth 0 -mmin +720)" ] || { echo "bringing the $release root up to date" &&
    mount --bind /proc "$root/proc" && chroot "$root" sh -c 'apt-get -q update &&
      DEBIAN_FRONTEND=noninteractive apt-get -qy dist-upgrade && apt-get clean && rm -f /var/lib/apt/lists/*_*' \
      > "$root.log" 2>&1 &&
    umount "$root/proc" && touch "$root"; } || fail "the $release root did not follow: $(tail -n 5 "$root.log")"
  user=newcomer home=/home/newcomer start=$SECONDS
  [ "$who" != root ] || user=root home=/root
  echo "=== reader $row: $document, on $release ($libraries), from the $sources, as $user ($who)"
  fresh=$cache/reader-$row && rm -rf "$fresh" && cp -a "$root" "$fresh" && mkdir -p "$cache/apt-reader-$row"
  flock -u 9
  mount --bind /proc "$fresh/proc" && mount --rbind /dev "$fresh/dev" &&
    mount --bind "$cache/apt-reader-$row" "$fresh/var/cache/apt/archives"
  [ "$libraries" = static ] || printf 'path-exclude=/usr/lib/%s\n' '*/libc.a' 'gcc/*/*/libstdc++.a' \
    > "$fresh/etc/dpkg/dpkg.cfg.d/no-static-libraries"
  if [ "$who" != root ]; then
    chroot "$fresh" useradd -m -s "$([ "$who" = bash ] && echo /bin/bash || echo /bin/sh)" "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" > "$fresh/etc/sudoers.d/$user"
    [ "$who" != bash ] || printf '# Read by bash in place of ~/.profile\nexport LESS=-R\nalias ll="ls -l"\n' |
      tee "$blocks/bash_profile" > "$fresh$home/.bash_profile"
    # A home lived in: a program and a page of the user's own where the document writes.
    [ "$who" = account ] || { mkdir -p "$fresh$home"/.local/{bin,share/man/man1} &&
      printf '#!/bin/sh\necho mine\n' > "$fresh$home/.local/bin/mine" && chmod 755 "$fresh$home/.local/bin/mine" &&
      printf '.TH MINE 1\n' > "$fresh$home/.local/share/man/man1/mine.1"; }
  fi
  folder=odd-cell
  [ "$sources" = archive ] || git clone -q "$repository" "$fresh$home/$folder"
  [ "$sources" = clone ] || { folder=odd-cell-$version && git -C "$repository" archive --format=tar.gz \
    --prefix="$folder/" -o "$fresh$home/$folder.tar.gz" "$release_commit"; }
  chroot "$fresh" chown -R "$user:" "$home"
  snapshot "$fresh$home" "$fresh$home/$folder" > "$blocks/home-before"
  snapshot "$fresh/usr" > "$blocks/usr-before"
  installed "$fresh" > "$blocks/packages-before"

  # The blocks in turn, each printing into a file of its own, the one at hand in "at"; after each
  # block found: names, where the shell and a new login shell find odd-cell and its page.
  session=/var/tmp/odd-cell-session && rm -rf "$fresh$session" && mkdir -m 777 "$fresh$session"
  plan "$blocks/index" "$document" "$libraries" "$sources" "$who" > "$blocks/plan"
  found=" $(sed -n 's/.*found:\([^,]*\).*/\1/p' <<< "$checks" | tr : ' ') "
  probe='command -v odd-cell; man -w odd-cell'
  # shellcheck disable=SC2016 # expanded in the session
  login='env -i HOME="$HOME" USER="$USER" LOGNAME="$LOGNAME" TERM="$TERM" "$SHELL" -l -c'
  while read -r kind number name; do
    for _ in 1 $([[ $name != "$twice" || $name == - ]] || echo 2); do
      echo "echo $number > $session/at && exec > $session/$number 2>&1"
      if [ "$kind" = root ] && [ "$who" != root ]; then
        awk 'NF && $1 !~ /^#/ && last !~ /\\$/ { $0 = "sudo " $0 } { print; last = $0 }' "$blocks/$number"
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
    cmp -s "$blocks/$number" "$printed" ||
      fail "$(line_of "$number"): printed other than this: $(diff "$blocks/$number" "$printed")"
  done < <(grep '^output ' "$blocks/plan")
  echo "typed to its end, each output as shown"

  # The end state: the home as it was, but for what the row says the document leaves, and /usr.
  snapshot "$fresh$home" "$fresh$home/$folder" > "$blocks/home-after"
  snapshot "$fresh/usr" > "$blocks/usr-after"
  # shellcheck disable=SC2086 # the paths, one a word
  { [ -z "$stays" ] || printf '%s\n' ${stays//VERSION/$version}; } > "$blocks/stays"
  compare "the home" "$blocks"/{home-before,home-after,stays,stays} || exit 1
  [ "$who" != bash ] || printf '. ~/.profile\n' | cat "$blocks/bash_profile" - | cmp - "$fresh$home/.bash_profile" ||
    fail ".bash_profile is not the user's own lines and one line added: $(cat "$fresh$home/.bash_profile")"
  as_recorded "$fresh" "$blocks" "$([ "$libraries" = static ] || echo dynamic)" || exit 1
  echo "the home as it was, but for: ${stays:-nothing}; /usr as it was, but for what dpkg records of $(
    comm -13 "$blocks/packages-before" "$blocks/packages-after" | wc -l) packages"
  sources_in_root=$home/$folder
  for check in ${checks//,/ }; do
    case $check in
    tests:*)
      IFS=: read -r _ build label <<< "$check"
      chroot "$fresh" runuser -u "$user" -- bash -c "$(cat .ci/tests-passed.sh)" tests-passed \
        "$sources_in_root/$build" "$label" || fail "$build: not every test passed" ;;
    found:*)
      for name in $found; do
        where=$(awk -v name="$name" '$3 == name { print $1 }' "$blocks/plan")
        mapfile -t paths < "$fresh$session/found-$name" || paths=()
        found_in "$where" "$home" "${paths[@]}" ||
          fail "after the block $name, the program and its page are not found in $home or /usr: ${paths[*]}"
        echo "after the block $name, found now and at the next login: ${paths[0]} ${paths[1]}"
      done ;;
    hardened)
      # hardening-check cannot see control flow protection, and gives a verdict BUILDING.md explains.
      { echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)"
        chroot "$fresh" runuser -u "$user" -- ninja -C "$sources_in_root/build/plain" -t commands
      } > "$blocks/build.log"
      blhc --bindnow "$blocks/build.log" || fail "blhc finds flags missing in the build"
      bin=$fresh$sources_in_root/stage/usr/bin/odd-cell
      hardening-check --nocfprotection "$bin" ||
        { hardening-check --nocfprotection --nofortify "$bin" &&
          [ "$(hardening-check --verbose "$bin" | grep -o 'unprotected: .*')" = 'unprotected: memset' ]; } ||
        fail "hardening-check fails the program" ;;
    reproducible)
      released=$(sed -n 's/^## [0-9.]* (\([-0-9]* [0-9:]* UTC\)).*/\1/p' CHANGELOG.md | head -n 1)
      released=$(date -u -d "$released" '+%F %T')
      for build in "rebuilt $released -" "dated 2001-09-09 01:46:40 SOURCE_DATE_EPOCH=1000000000"; do
        read -r build day time epoch <<< "$build" && dated="$day $time"
        chroot "$fresh" sh -c "rm -rf /root/$build && cp -a $sources_in_root /root/$build &&
          cd /root/$build && rm -rf build/package && env ${epoch#-} cmake --workflow --preset package" \
          > "$blocks/$build.log" 2>&1 || { tail -n 30 "$blocks/$build.log"; fail "root's build failed"; }
        for made in "$fresh/root/$build"/build/package/*.{deb,tar.gz}; do
          [ "$build" = dated ] || cmp "$made" "$fresh$sources_in_root/build/package/${made##*/}" ||
            fail "${made##*/}: root builds other bytes than the account"
          times=$(if [[ $made == *.deb ]]; then dpkg-deb --fsys-tarfile "$made"; else zcat "$made"; fi |
            tar -tv --full-time --utc | awk '{ print $4, $5 }' | sort -u)
          [ "$times" = "$dated" ] || fail "$made: files of $times, not of $dated"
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
