#!/usr/bin/env bash
# Installs the Debian package with apt into a bare Debian 12 (a minimal debootstrap root, in
# a chroot) and runs the installed tool there on the packaged examples and on a scene of ours,
# comparing each trace with the built tool's on the same files, and renders our scene to PNG.
# Needs root and the Debian mirror; the bare root is made once and kept as a tar file in the
# build folder (about 40 s, 200 MB).
#
# bare_debian_test.sh CPACK BUILD_DIR THIS_DIR BUILT_TOOL [MIRROR]
set -euo pipefail

cpack=$1 build=$2 here=$3 built_tool=$4
mirror=${5:-http://deb.debian.org/debian}

fail() { echo "bare_debian_test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null || fail "needs debootstrap (apt-get install debootstrap)"

tmp=$(mktemp -d)
root=$tmp/root
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

cache=$build/bare-debian-bookworm.tar
if [ ! -f "$cache" ]; then
  debootstrap --variant=minbase bookworm "$tmp/fresh" "$mirror" >"$tmp/debootstrap.log" 2>&1 ||
    { tail -n 20 "$tmp/debootstrap.log" >&2; fail "debootstrap failed"; }
  tar -C "$tmp/fresh" -cf "$cache.part" . && mv "$cache.part" "$cache"
  rm -rf "$tmp/fresh"
fi
mkdir "$root"
tar -C "$root" -xf "$cache"

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
cp "$tmp"/pkg/*.deb "$root/tmp/filigra.deb"
cp "$here/data/hatch-and-line.json" "$root/tmp/"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc" 2>/dev/null || true

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
              DEBIAN_FRONTEND=noninteractive "$@"; }
in_root filigra --help >/dev/null 2>&1 && fail "the bare root already has a filigra tool"
in_root apt-get update -qq >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get update"; }
in_root apt-get install -y -qq --no-install-recommends /tmp/filigra.deb >>"$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log" >&2; fail "apt install ./filigra.deb failed"; }

count=0
for scene in "$root"/usr/share/filigra/examples/*.json "$root/tmp/hatch-and-line.json"; do
  [ -f "$scene" ] || continue
  inside=${scene#"$root"}
  rc=0
  in_root filigra trace "$inside" >"$tmp/root.trace" 2>"$tmp/root.err" || rc=$?
  built_rc=0
  "$built_tool" trace "$scene" >"$tmp/built.trace" 2>/dev/null || built_rc=$?
  [ "$rc" -eq "$built_rc" ] ||
    { cat "$tmp/root.err" >&2; fail "filigra trace $inside exits $rc, the built tool $built_rc"; }
  cmp -s "$tmp/root.trace" "$tmp/built.trace" ||
    { diff "$tmp/built.trace" "$tmp/root.trace" >&2; fail "$inside traces differently"; }
  count=$((count + 1))
done
grep -qx "return HatchingDraw 1" "$tmp/root.trace" ||
  fail "no successful HatchingDraw in the trace of our scene"
# Rendering goes through Cairo, which apt must have brought in.
in_root filigra render /tmp/hatch-and-line.json -o /tmp/scene.png >/dev/null 2>"$tmp/root.err" ||
  { cat "$tmp/root.err" >&2; fail "filigra render failed in the bare root"; }
head -c 8 "$root/tmp/scene.png" | grep -q 'PNG' || fail "filigra render wrote no PNG"
echo "bare_debian_test: ok ($count scenes traced after apt install in a bare Debian 12)"
