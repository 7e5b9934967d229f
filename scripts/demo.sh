#!/usr/bin/env bash
# Sets everything up and runs the main job on the shipped examples: builds the library and
# the tool, traces a hatch and a decorative line, and renders the gallery to out/. Ends
# with where the tool is and the command that puts it on the PATH (scripts/install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the build of the library and the tool needs: the tests (and their packages)
# are scripts/test.sh's. The shared library and the manual page too, so that the package
# (scripts/install.sh --deb) and scripts/install.sh find everything built.
scripts/install-deps.sh --demo
cmake --preset release -DFILIGRA_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target filigra_tool filigra filigra_man
tool=build/release/tools/filigra

mkdir -p out
echo "== filigra trace examples/hatch-basic.json"
"$tool" trace examples/hatch-basic.json > out/hatch-basic.trace
head -n 12 out/hatch-basic.trace
echo "== filigra trace examples/kazarisen-basic.json"
"$tool" trace examples/kazarisen-basic.json > out/kazarisen-basic.trace
head -n 12 out/kazarisen-basic.trace
echo "== filigra render examples/gallery.json -o out/gallery.png"
echo "   (expected: one note about broken.KZS, which the gallery draws in red on purpose)"
# The gallery's last row shows a definition that cannot be used, on purpose: it is drawn in
# red with a cross, the tool explains it and exits with 1.
rc=0
"$tool" render examples/gallery.json -o out/gallery.png --force || rc=$?
if [ "$rc" -ne 1 ]; then
  echo "demo: filigra render exited with $rc, not 1 (the gallery's one unusable line)" >&2
  exit 1
fi
echo "Wrote out/gallery.png; full traces: out/hatch-basic.trace ($(wc -l < out/hatch-basic.trace) lines), out/kazarisen-basic.trace ($(wc -l < out/kazarisen-basic.trace) lines)."
echo
echo "The tool is $(pwd)/$tool (not on the PATH)."
echo "To put it on the PATH with its manual page and bash completion:"
echo "  scripts/install.sh     # under $([ "$(id -u)" -eq 0 ] && echo /usr/local || echo "$HOME/.local"); --deb: the Debian package instead"
