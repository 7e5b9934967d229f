#!/usr/bin/env bash
# Renders the examples gallery into docs/gallery.png, the picture the README shows.
# Usage: scripts/render-gallery.sh [BUILD_DIR]   (default build/release; built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" != build/release ]; then
    echo "render-gallery.sh: $build is not a configured build folder" >&2
    exit 2
  fi
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target filigra_tool >/dev/null
"$build/tools/filigra" render examples/gallery.json -o docs/gallery.png --force
echo "Wrote docs/gallery.png"
