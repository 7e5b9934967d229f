#!/usr/bin/env bash
# Sets everything up and runs the main job on the shipped examples: builds the library and
# the tool, traces a hatch and a decorative line, and renders the gallery to out/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target filigra_tool
tool=build/release/tools/filigra

mkdir -p out
echo "== filigra trace examples/hatch-basic.json"
"$tool" trace examples/hatch-basic.json > out/hatch-basic.trace
head -n 12 out/hatch-basic.trace
echo "== filigra trace examples/kazarisen-basic.json"
"$tool" trace examples/kazarisen-basic.json > out/kazarisen-basic.trace
head -n 12 out/kazarisen-basic.trace
echo "== filigra render examples/gallery.json -o out/gallery.png"
"$tool" render examples/gallery.json -o out/gallery.png --force
echo "Wrote out/gallery.png; full traces: out/hatch-basic.trace ($(wc -l < out/hatch-basic.trace) lines), out/kazarisen-basic.trace ($(wc -l < out/kazarisen-basic.trace) lines)."
