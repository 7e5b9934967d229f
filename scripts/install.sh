#!/usr/bin/env bash
# Puts the filigra tool on the PATH: builds what is missing of the release build (the tool,
# libfiligra.so, the manual page), then installs the tool, the library with its header,
# CMake package and pkg-config file, the manual page, the bash completion, the examples and
# the documents under ~/.local (as root: /usr/local). Nothing else is needed to run it after
# scripts/demo.sh, or on its own: it installs the build's Debian packages first when missing.
#
# Usage: scripts/install.sh [--prefix DIR] [--bashrc | --no-bashrc]
#        scripts/install.sh --deb
#   --prefix DIR  install under DIR instead
#   --bashrc      add to ~/.bashrc what an interactive shell needs and lacks (the PATH to
#                 DIR/bin, the completion), without asking; --no-bashrc: never; neither:
#                 asked on a terminal, only told otherwise
#   --deb         make the Debian package (CPack) and install it with apt instead (sudo when
#                 not root); apt also brings its recommended man-db and bash-completion
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=""
bashrc=ask
deb=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) [ $# -ge 2 ] || { echo "install.sh: --prefix needs a folder" >&2; exit 2; }
              prefix=$2; shift ;;
    --bashrc) bashrc=yes ;;
    --no-bashrc) bashrc=no ;;
    --deb) deb=1 ;;
    -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "install.sh: unknown option $1 (see scripts/install.sh --help)" >&2; exit 2 ;;
  esac
  shift
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if [ -z "$prefix" ]; then
  if [ "$(id -u)" -eq 0 ]; then prefix=/usr/local; else prefix=$HOME/.local; fi
fi

# The release build of the library and the tool, as scripts/demo.sh makes it; what the
# package needs besides the tool (libfiligra.so, the manual page) is built here too.
build=build/release
scripts/install-deps.sh --demo
# What reads the manual page and completes in the shell (the package recommends both).
readers=()
for p in man-db bash-completion; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || readers+=("$p")
done
if [ "${#readers[@]}" -gt 0 ]; then
  echo "Installing: ${readers[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${readers[@]}"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset release -DFILIGRA_BUILD_TESTS=OFF >/dev/null
fi
targets=(filigra filigra_tool)
if grep -q '^FILIGRA_HELP2MAN:FILEPATH=/' "$build/CMakeCache.txt"; then
  targets+=(filigra_man)
else
  # help2man came after the build was configured: configure again to make the manual page.
  cmake "$build" >/dev/null
  grep -q '^FILIGRA_HELP2MAN:FILEPATH=/' "$build/CMakeCache.txt" && targets+=(filigra_man)
fi
cmake --build --preset release -j "$(nproc)" --target "${targets[@]}"

if [ "$deb" -eq 1 ]; then
  (cd "$build" && cpack -G DEB >/dev/null)
  debs=("$build"/filigra_*.deb)
  [ -f "${debs[0]}" ] || { echo "install.sh: cpack made no package" >&2; exit 1; }
  "${sudo_cmd[@]}" apt-get install -y "./${debs[-1]}"
  echo "Installed ${debs[-1]}: the tool is $(command -v filigra || echo /usr/bin/filigra)."
  exit 0
fi

# Everything the release build installs, under the prefix; a prefix that is not the user's
# own is written with sudo.
mkdir -p "$prefix" 2>/dev/null || "${sudo_cmd[@]}" mkdir -p "$prefix"
as=()
[ -w "$prefix" ] || as=("${sudo_cmd[@]}")
"${as[@]}" cmake --install "$build" --prefix "$prefix" >/dev/null
tool=$prefix/bin/filigra
completion=$prefix/share/bash-completion/completions/filigra
# The loader's cache knows the library under /usr/local/lib once refreshed.
if [ "$(id -u)" -eq 0 ] && [ "$prefix" = /usr/local ] && command -v ldconfig >/dev/null; then
  ldconfig
fi
echo "Installed under $prefix: $tool, its library, manual page (man filigra) and bash completion."

# What an interactive bash lacks to find the tool and complete its commands: the folder on
# its PATH (Debian's ~/.profile adds ~/.local/bin for login shells only, once it exists) and
# the completion (bash-completion finds it on its own where ~/.bashrc loads bash-completion;
# root's ~/.bashrc on Debian does not).
lines=()
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) lines+=("export PATH=\"$prefix/bin:\$PATH\"") ;;
esac
rc=$HOME/.bashrc
loads_completion=0
if [ -f "$rc" ] && grep -Eq '^[^#]*(bash_completion|bash-completion)' "$rc"; then
  loads_completion=1
fi
# bash-completion looks in ~/.local/share and /usr/local/share by itself, not elsewhere.
case "$prefix" in
  "$HOME/.local" | /usr/local | /usr) ;;
  *) loads_completion=0 ;;
esac
if [ "$loads_completion" -eq 0 ] || ! [ -f /usr/share/bash-completion/bash_completion ]; then
  lines+=("[ -f \"$completion\" ] && . \"$completion\"")
fi
if [ "${#lines[@]}" -gt 0 ] && ! { [ -f "$rc" ] && grep -qF "# filigra: $prefix" "$rc"; }; then
  if [ "$bashrc" = ask ] && [ -t 0 ] && [ -t 1 ]; then
    printf 'Add these lines to %s, so that every new shell finds filigra and completes it?\n' "$rc"
    printf '  %s\n' "${lines[@]}"
    read -r -p "[y/N] " answer
    case "$answer" in [yY]*) bashrc=yes ;; *) bashrc=no ;; esac
  fi
  if [ "$bashrc" = yes ]; then
    { echo "# filigra: $prefix (added by scripts/install.sh; remove these lines to undo)"
      printf '%s\n' "${lines[@]}"; } >>"$rc"
    echo "Added to $rc (for new shells; in this one: . $rc)."
  else
    echo "For every new shell to find filigra and complete it, add to $rc:"
    printf '  %s\n' "${lines[@]}"
  fi
fi
