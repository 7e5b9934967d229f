#!/usr/bin/env bash
# A bare Debian 12 (a minimal debootstrap root, in a chroot), twice:
#  1. the Debian package installed with apt, the installed tool run there on the packaged
#     examples and on a scene of ours, each trace compared with the built tool's on the same
#     files, and our scene rendered to PNG;
#  2. every command of the README, in order (scripts/demo.sh, scripts/test.sh, scripts/install.sh,
#     the tool's commands, the package, a host built against it), run as root in a clean
#     clone of the source tree's commit, with nothing installed before them: whatever the
#     build, the packaging or a test needs must come from the scripts themselves; then a new
#     interactive shell finds the tool, its manual page and its completion;
#  3. the same as a user who may use sudo, in a root of its own (but scripts/test.sh and the
#     builds by hand, which the root part runs).
# Needs root, the Debian mirror and util-linux's unshare; the bare root is made once and kept
# as a tar file in the build folder (about 40 s, 200 MB). The second part downloads and
# builds everything (about 2 GB in the root) and runs the whole test command there, on
# FILIGRA_BARE_DEBIAN_CPUS processors (2 unless set); its logs stay in
# BUILD_DIR/bare-debian/. FILIGRA_BARE_DEBIAN_PARTS=package, =readme or =user runs one part
# alone.
#
# bare_debian_test.sh CPACK BUILD_DIR THIS_DIR BUILT_TOOL [MIRROR]
set -euo pipefail

cpack=$1 build=$2 here=$3 built_tool=$4
mirror=${5:-}  # none given: debootstrap's own default
source_dir=$(cd "$here/../.." && pwd)
cpus=${FILIGRA_BARE_DEBIAN_CPUS:-2}
parts=${FILIGRA_BARE_DEBIAN_PARTS:-package readme user}

fail() { echo "bare_debian_test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mount)"
command -v debootstrap >/dev/null || fail "needs debootstrap (apt-get install debootstrap)"
command -v unshare >/dev/null || fail "needs unshare (util-linux)"

# The roots live below this folder; their mounts are made in a mount namespace of their own
# (see in_root), so none is left behind on the host when a run ends, however it ends.
tmp=$(mktemp -d)
trap 'rm -rf --one-file-system "$tmp"' EXIT

cache=$build/bare-debian-bookworm.tar
if [ ! -f "$cache" ]; then
  debootstrap --variant=minbase bookworm "$tmp/fresh" ${mirror:+"$mirror"} >"$tmp/debootstrap.log" 2>&1 ||
    { tail -n 20 "$tmp/debootstrap.log" >&2; fail "debootstrap failed"; }
  tar -C "$tmp/fresh" -cf "$cache.part" . && mv "$cache.part" "$cache"
  rm -rf --one-file-system "$tmp/fresh"
fi

# fresh_root DIR: a new bare root from the kept tar, able to reach the mirror.
fresh_root() {
  mkdir "$1"
  tar -C "$1" -xf "$cache"
  cp /etc/resolv.conf "$1/etc/resolv.conf" 2>/dev/null || true
}

# in_root ROOT COMMAND...: COMMAND in the chroot with a bare environment, on `cpus`
# processors, with /proc, /sys and /dev mounted in private mount and process namespaces:
# the mounts and every process left running there (a Wine server) end with the command.
in_root() {
  local r=$1
  shift
  # shellcheck disable=SC2016 # the script expands in the namespace's shell
  taskset -c "0-$((cpus - 1))" unshare --mount --pid --fork --propagation private -- \
    /bin/sh -c 'r=$1; shift
      mount -t proc proc "$r/proc" && mount -t sysfs sysfs "$r/sys" &&
        mount --rbind /dev "$r/dev" || exit 125
      exec chroot "$r" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root DEBIAN_FRONTEND=noninteractive "$@"' sh "$r" "$@"
}

# --- 1. the package, installed with apt ---------------------------------------------------
test_package() {
  local root=$tmp/package
  fresh_root "$root"
  "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
  cp "$tmp"/pkg/*.deb "$root/tmp/filigra.deb"
  cp "$here/data/hatch-and-line.json" "$root/tmp/"

  in_root "$root" filigra --help >/dev/null 2>&1 && fail "the bare root already has a filigra tool"
  in_root "$root" apt-get update -qq >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log" >&2; fail "apt-get update"; }
  in_root "$root" apt-get install -y -qq --no-install-recommends /tmp/filigra.deb \
    >>"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt install ./filigra.deb failed"; }

  local count=0 scene inside rc built_rc
  for scene in "$root"/usr/share/filigra/examples/*.json "$root/tmp/hatch-and-line.json"; do
    [ -f "$scene" ] || continue
    inside=${scene#"$root"}
    rc=0
    in_root "$root" filigra trace "$inside" >"$tmp/root.trace" 2>"$tmp/root.err" || rc=$?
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
  # The scene's decorative line names a missing definition on purpose: drawn in red, exit 1.
  rc=0
  in_root "$root" filigra render /tmp/hatch-and-line.json -o /tmp/scene.png >/dev/null \
    2>"$tmp/root.err" || rc=$?
  [ "$rc" -eq 1 ] ||
    { cat "$tmp/root.err" >&2; fail "filigra render exits $rc in the bare root, not 1"; }
  head -c 8 "$root/tmp/scene.png" | grep -q 'PNG' || fail "filigra render wrote no PNG"
  rm -rf --one-file-system "$root"
  echo "bare_debian_test: package ok ($count scenes traced after apt install in a bare Debian 12)"
}

# --- 2. the README's two commands in a clean clone ------------------------------------------
test_readme() {
  local root=$tmp/readme logs=$build/bare-debian
  fresh_root "$root"
  rm -rf "$logs"
  mkdir -p "$logs"
  # A clean clone of the commit the source tree stands on: what is not committed is not used.
  local commit
  commit=$(git -C "$source_dir" rev-parse HEAD) || fail "$source_dir is not a git checkout"
  git -C "$source_dir" diff --quiet HEAD ||
    echo "bare_debian_test: note: uncommitted changes of $source_dir are not in the clone"
  { git clone -q --no-checkout "$source_dir" "$root/root/filigra" &&
      git -C "$root/root/filigra" checkout -q --detach "$commit"; } ||
    fail "could not clone $source_dir"

  # The builds by hand repeat what scripts/test.sh builds and runs.
  local rc=0
  in_root "$root" /bin/sh -c 'cd /root/filigra && exec tests/install/readme_commands.sh \
      README.md "^cmake --preset" /root/readme-logs' >"$logs/readme.log" 2>&1 || rc=$?
  cp -r "$root/root/readme-logs" "$logs/" 2>/dev/null || true
  cat "$logs/readme.log"
  [ "$rc" -eq 0 ] || fail "a README command failed as root (logs: $logs)"
  head -c 8 "$root/root/filigra/out/gallery.png" | grep -q 'PNG' ||
    fail "scripts/demo.sh wrote no out/gallery.png"
  grep -Eqx 'all: [0-9]+ passed, [0-9]+ skipped( \(.*\))?, 0 failed' \
    <(grep -h '^all: ' "$logs"/readme-logs/readme-*.log | tail -n 1) ||
    fail "scripts/test.sh did not end with its summary line (logs: $logs/readme-logs)"
  rm -rf --one-file-system "$root"
  echo "bare_debian_test: readme ok (every README command as root in a clean clone)"
}

# --- 3. the README's commands as a user with sudo ------------------------------------------
test_user() {
  local root=$tmp/user logs=$build/bare-debian-user
  fresh_root "$root"
  rm -rf "$logs"
  mkdir -p "$logs"
  local commit
  commit=$(git -C "$source_dir" rev-parse HEAD) || fail "$source_dir is not a git checkout"
  # The user and the sudo they may use, made as an administrator would.
  in_root "$root" /bin/sh -c 'apt-get update -qq && apt-get install -y -qq sudo &&
      useradd -m -s /bin/bash reader &&
      echo "reader ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/reader' >"$logs/setup.log" 2>&1 ||
    { cat "$logs/setup.log" >&2; fail "could not make a user with sudo"; }
  { git clone -q --no-checkout "$source_dir" "$root/home/reader/filigra" &&
      git -C "$root/home/reader/filigra" checkout -q --detach "$commit"; } ||
    fail "could not clone $source_dir"
  in_root "$root" chown -R reader:reader /home/reader/filigra
  local rc=0
  in_root "$root" su - reader -c 'cd ~/filigra && exec tests/install/readme_commands.sh \
      README.md "^scripts/test.sh|^cmake --preset|^\(cd build/mingw32" ~/readme-logs' \
    >"$logs/readme.log" 2>&1 || rc=$?
  cp -r "$root/home/reader/readme-logs" "$logs/" 2>/dev/null || true
  cat "$logs/readme.log"
  [ "$rc" -eq 0 ] || fail "a README command failed as a user with sudo (logs: $logs)"
  rm -rf --one-file-system "$root"
  echo "bare_debian_test: user ok (the README's commands as a user with sudo)"
}

for part in $parts; do
  case "$part" in
    package) test_package ;;
    readme) test_readme ;;
    user) test_user ;;
    *) fail "unknown part $part (FILIGRA_BARE_DEBIAN_PARTS: package, readme, user)" ;;
  esac
done
