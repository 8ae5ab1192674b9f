#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/debian-13.sh dev|packager|docs [READER...]   (as root)
# Builds and tests odd-cell on Debian 13 "trixie", in minimal roots made with mmdebstrap from the
# Debian archive that the machine's apt sources name, on a copy of the files git tracks, as
# HACKING.md says of the suites debian-13-dev, debian-13-packager and debian-13-docs.  Naming
# READERs (packager, user, dynamic) types theirs alone, with no check that every document was
# typed.  Roots are kept in ODD_CELL_CI_CACHE (default /var/cache/odd-cell-ci), named after their
# release, archive and packages, and reused while those stay.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
mode=${1:-}
[[ $mode =~ ^(dev|packager|docs)$ ]] || { echo "usage: $0 dev|packager|docs [READER...]" >&2; exit 2; }

[ "$(id -u)" -eq 0 ] || { echo "$0: run it as root: it builds a root file system and chroots into it" >&2; exit 1; }

# The script runs again as PID 1 of a PID namespace, in a mount namespace; killing unshare kills it.
if [ "$$" -ne 1 ] || [ "${ODD_CELL_CI_NAMESPACES:-}" != yes ]; then
  ODD_CELL_CI_NAMESPACES=yes exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
    -- bash "$source_dir/.ci/debian-13.sh" "$@"
fi

release=trixie
# debian_archive: the address of Debian's archive in the machine's apt sources, for its release.
debian_archive() {
  # shellcheck disable=SC2016 # a field of apt-get's format, not the shell's
  apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' "Codename: $(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)" \
    'Identifier: Packages' | sed 's|/*$||' | head -n 1
}
mirror=$(debian_archive)
[ -n "$mirror" ] || mirror=$(apt-get update > /dev/null && debian_archive)
[ -n "$mirror" ] || { echo "$0: the machine's apt sources name no Debian archive" >&2; exit 1; }
# packages_of DOCUMENT NAME: the packages that the document's block NAME installs.
packages_of() { bash .ci/docs.sh block "$1" "$2" | sed -n 's/^apt-get install -y //p' | tr ' ' '\n'; }
case $mode in
# What a person's Debian has that a minimal root lacks: git for the clone, man for the manual,
# useradd for the new account, sudo for its root commands.
docs) packages=(git man-db passwd sudo) ;;
dev) mapfile -t packages < <(packages_of README.md test-packages) ;;
packager) mapfile -t packages < <(packages_of BUILDING.md build-depends) ;;
esac
[ ${#packages[@]} -gt 0 ] || { echo "$0: the documents name no packages for the $mode root" >&2; exit 1; }

cache=${ODD_CELL_CI_CACHE:-/var/cache/odd-cell-ci}
key=$(printf '%s\n' "$release" "$mirror" "${packages[@]}" | sha256sum | cut -c 1-16)
root=$cache/debian-$release-$key

# Nothing may be mounted under the cache, as a run of an older version could leave it: deleting a
# root would delete the host's files.  What this run mounts, its namespace alone sees.
mounted=$(awk -v cache="$cache" 'index($5, cache "/") == 1 { print $5 }' /proc/self/mountinfo)
[ -z "$mounted" ] || { printf '%s: still mounted under %s; unmount these first:\n%s\n' "$0" "$cache" "$mounted" >&2; exit 1; }
if [ -d "$root" ]; then
  echo "reusing the $release root $root"
else
  echo "making the $release root $root"
  mkdir -p "$cache" && rm -rf "$root.partial"
  mmdebstrap --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" "$release" "$root.partial" "$mirror"
  mv "$root.partial" "$root"
fi

# bind_in ROOT: /proc and /dev (its pseudo-terminals included) bound into ROOT, in this namespace
# only, and a copy of the files git tracks in ROOT/build/odd-cell.
bind_in() {
  mount --bind /proc "$1/proc"
  mount --rbind /dev "$1/dev"
  copy=$1/build/odd-cell
  rm -rf "$copy" && mkdir -p "$copy"
  git -C "$source_dir" ls-files -z | tar -C "$source_dir" --null -T - -cf - | tar -C "$copy" -xf -
}

# Each reader's documents are typed in a fresh copy of the root, with the packages apt downloads
# kept beside it for the next run.
if [ "$mode" = docs ]; then
  mkdir -p "$cache/apt-archives-$release"
  rm -rf "$cache/docs-blocks" && bash .ci/docs.sh extract "$cache/docs-blocks"
  readers=("${@:2}") && [ ${#readers[@]} -gt 0 ] || readers=(packager user dynamic)
  for reader in "${readers[@]}"; do
    fresh=$cache/docs-$reader
    rm -rf "$fresh" && cp -a "$root" "$fresh"
    mount --bind "$cache/apt-archives-$release" "$fresh/var/cache/apt/archives"
    bind_in "$fresh"
    mkdir -p "$fresh/var/tmp/odd-cell-docs" && cp -a "$cache/docs-blocks" "$fresh/var/tmp/odd-cell-docs/blocks"
    [ "$reader" != dynamic ] ||
      printf 'path-exclude=/usr/lib/*/libc.a\npath-exclude=/usr/lib/gcc/*/*/libstdc++.a\n' > "$fresh/etc/dpkg/dpkg.cfg.d/no-static-libraries"
    chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      bash /build/odd-cell/.ci/docs.sh type /build/odd-cell "$reader"
  done
  [ $# -eq 1 ] || exit 0
  untyped=$(awk -F '\t' '$4 ~ /^(run|root)$/ { print $1 }' "$cache/docs-blocks/index" | sort -u |
    comm -23 - <(cat "$cache"/docs-{packager,user,dynamic}/var/tmp/odd-cell-docs/typed | sort -u))
  [ -z "$untyped" ] || { echo "FAIL: documents with blocks to type that no reader typed: $untyped" >&2; exit 1; }
  exit
fi
bind_in "$root"

echo "running the $mode build on $(sed -n 's/^PRETTY_NAME=//p' "$root/etc/os-release")"
status=0
if [ "$mode" = dev ]; then
  bash .ci/docs.sh script debian-13-dev > "$copy/build-script.sh"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash -c 'cd /build/odd-cell && g++ --version | head -n 1 && bash -euo pipefail build-script.sh' || status=$?
  results=build/dev/test-results.xml
else
  # A user with no name and no home of its own, as a build daemon's may be, and no network.
  # ctest, which the recipe runs as a packager types it, also writes its tally for CI and shows
  # the output of a failing test.
  bash .ci/docs.sh block BUILDING.md recipe > "$copy/build-script.sh"
  chown -R 4242:4242 "$copy"
  # shellcheck disable=SC2016 # expanded by the shell in the root
  unshare --net chroot --userspec=4242:4242 "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/nonexistent LANG=C.UTF-8 SHELL=/usr/sbin/nologin CTEST_OUTPUT_ON_FAILURE=1 CTEST_PARALLEL_LEVEL=2 \
    bash -euo pipefail -c '
      cd /build/odd-cell
      echo "building as uid $(id -u); network interfaces: $(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d " " | tr "\n" " ")"
      ctest() { command ctest "$@" --output-junit "$PWD/build/plain/test-results.xml"; }
      . build-script.sh
      ls -lR stage/usr | grep odd-cell
      [[ $(command ctest --test-dir build/plain -N -L unit) == *"Total Tests: "[1-9]* ]] ||
        { echo "FAIL: the recipe built no in-process test"; exit 1; }
      total=$(command ctest --test-dir build/plain -N | sed -n "s/^Total Tests: //p")
      bash .ci/tests-passed.sh build/plain/test-results.xml "$total" ||
        { echo "FAIL: the recipe did not run and pass the $total tests the build defines"; exit 1; }' || status=$?
  results=build/plain/test-results.xml
fi
# The tests' own tally, where the caller finds it beside the host's, even when a test failed.
mkdir -p "$source_dir/build/debian-13-$mode"
cp "$copy/$results" "$source_dir/build/debian-13-$mode/test-results.xml" || true
exit "$status"
