#!/bin/sh
# The traces of long decorative lines (tests/pattern/large_scenes.py) drawn with every
# mapping kernel (FILIGRA_MAP_KERNEL) must be byte for byte those of the scalar kernel.
#
#   tests/pattern/kernel_traces.sh FILIGRA_TOOL [SEED]
#
# A kernel the processor lacks maps as the widest it has, which is compared just the same.
# Only the traces are compared (a line on an unusable definition makes the tool's status 1).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tool=$(readlink -f "$1")
seed=${2:-20270105}
work=$(mktemp -d "${TMPDIR:-/tmp}/filigra-kernels.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/large_scenes.py" "$work" "$seed"
failed=0
for scene in "$work"/large-*.json; do
    name=$(basename "$scene")
    (cd "$work" && FILIGRA_MAP_KERNEL=scalar "$tool" trace "$name") > "$work/scalar.trace" 2>/dev/null || true
    # The scene must draw: a trace of long lines is large.
    size=$(wc -c < "$work/scalar.trace")
    if [ "$size" -lt 100000 ]; then
        echo "FAIL $name: the scalar trace has only $size bytes"
        failed=1
    fi
    for kernel in sse2 avx2 avx512 auto; do
        (cd "$work" && FILIGRA_MAP_KERNEL=$kernel "$tool" trace "$name") > "$work/$kernel.trace" 2>/dev/null || true
        if cmp -s "$work/scalar.trace" "$work/$kernel.trace"; then
            echo "same $name $kernel ($size bytes)"
        else
            echo "FAIL $name: the $kernel kernel's trace differs from the scalar one's:"
            cmp "$work/scalar.trace" "$work/$kernel.trace" | head -3
            failed=1
        fi
    done
done
exit "$failed"
