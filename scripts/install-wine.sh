#!/usr/bin/env bash
# Installs Wine for running the 32-bit Windows build (Debian's wine with wine32 from the
# i386 architecture), generates the ja_JP.UTF-8 locale so that Wine's ANSI code page is 932,
# and prepares a 32-bit Wine prefix.
# Usage: scripts/install-wine.sh [PREFIX]   (default: build/wine, under the source tree)
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${1:-$PWD/build/wine}
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

if ! installed wine32:i386 || ! installed wine || ! installed locales; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    wine wine32:i386 locales >/dev/null
fi

# Wine takes its ANSI code page from the locale: ja_JP.UTF-8 gives 932.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  if ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ja_JP.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen ja_JP.UTF-8 >/dev/null
fi

# A 32-bit prefix of our own, made quietly (no Mono or Gecko installers).
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1 || true
  LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEPREFIX="$prefix" WINEDEBUG=-all \
    wineserver --wait 2>/dev/null || true
fi
[ -f "$prefix/system.reg" ] || { echo "install-wine.sh: the Wine prefix was not made" >&2; exit 1; }
