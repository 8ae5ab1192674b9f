#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/debian-13.sh   (as root)
# Runs the dev workflow (every test) on Debian 13 "trixie": in a minimal trixie root made with
# mmdebstrap, holding the build and test packages the README names, on a copy of the files git
# tracks in this checkout.  The root is kept in ODD_CELL_CI_CACHE (default
# /var/cache/odd-cell-ci), under a name made from its release and package list, so a later run on
# the same machine reuses it; a changed package list makes a new one.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

release=trixie
mirror=http://deb.debian.org/debian
# The README's build and test packages.
packages=(cmake ninja-build g++ libgtest-dev groff-base dpkg-dev file mandoc lintian clang-format shellcheck)

[ "$(id -u)" -eq 0 ] || { echo "$0: run it as root: it builds a root file system and chroots into it" >&2; exit 1; }
command -v mmdebstrap > /dev/null || { echo "$0: needs mmdebstrap (apt-get install mmdebstrap)" >&2; exit 1; }

cache=${ODD_CELL_CI_CACHE:-/var/cache/odd-cell-ci}
key=$(printf '%s\n' "$release" "$mirror" "${packages[@]}" | sha256sum | cut -c 1-16)
root=$cache/debian-$release-$key
if [ ! -d "$root" ]; then
  echo "making the $release root $root"
  mkdir -p "$cache"
  rm -rf "$root.partial"
  package_list=$(IFS=,; echo "${packages[*]}")
  mmdebstrap --variant=minbase --include="$package_list" "$release" "$root.partial" "$mirror"
  mv "$root.partial" "$root"
else
  echo "reusing the $release root $root"
fi

# /proc and /dev (its pseudo-terminals included) are bound in for the run and unbound on every
# exit.  /dev is made a slave first, so that unbinding it cannot unmount the host's own mounts.
unbind() {
  umount -R "$root/dev" 2> /dev/null || true
  umount "$root/proc" 2> /dev/null || true
}
trap unbind EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mount --bind /proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

copy=$root/build/odd-cell
rm -rf "$copy" && mkdir -p "$copy"
git -C "$source_dir" ls-files -z | tar -C "$source_dir" --null -T - -cf - | tar -C "$copy" -xf -

echo "running the dev workflow on $(sed -n 's/^PRETTY_NAME=//p' "$root/etc/os-release")"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  bash -c 'cd /build/odd-cell && g++ --version | head -n 1 && cmake --workflow --preset dev'
# The tests' own tally, where the caller finds it beside the host's.
mkdir -p "$source_dir/build/debian-13"
cp "$copy/build/dev/test-results.xml" "$source_dir/build/debian-13/test-results.xml"
