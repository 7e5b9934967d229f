#!/bin/sh
# Compares the drawing traces of two builds of the tool byte for byte: a build kept from
# before a change (OLD) and the current one (NEW). The scenes are the shipped examples, the
# golden scenes, the model's scenes and reproducers, random scenes of gen_scenes.py (every
# kind) and random decorative lines on the examples' definitions (gen_example_scenes.py).
#
#   tests/model/same_traces.sh OLD NEW [-n SCENES_PER_GROUP] [-g GROUPS] [-s SEED] [-j JOBS]
#
# Only the traces are compared: the tool's exit status and messages are its own and may change
# apart from the drawing. Exit status 0 when every trace is the same, 1 otherwise; the scenes
# that differ are listed.
# Each folder's scenes run one after the other.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# One folder: prints SAME or DIFF and the scene, one line each.
if [ "${1:-}" = --folder ]; then
    old=$2 new=$3 folder=$4
    out=$(mktemp -d "${TMPDIR:-/tmp}/filigra-same.XXXXXX")
    ulimit -f 2000000
    for scene in "$folder"/*.json; do
        [ -f "$scene" ] || continue
        name=$(basename "$scene")
        (cd "$folder" && "$old" trace "$name") > "$out/old" 2> /dev/null || true
        (cd "$folder" && "$new" trace "$name") > "$out/new" 2> /dev/null || true
        if cmp -s "$out/old" "$out/new"; then echo "SAME $scene"; else echo "DIFF $scene"; fi
    done
    rm -rf "$out"
    exit 0
fi

[ $# -ge 2 ] || { echo "usage: $0 OLD NEW [-n N] [-g GROUPS] [-s SEED] [-j JOBS]" >&2; exit 2; }
old=$(readlink -f "$1") new=$(readlink -f "$2")
shift 2
per_group=40
groups=10
seed=1
jobs=4
while getopts n:g:s:j: opt; do
    case $opt in
        n) per_group=$OPTARG ;;
        g) groups=$OPTARG ;;
        s) seed=$OPTARG ;;
        j) jobs=$OPTARG ;;
        *) exit 2 ;;
    esac
done
for b in "$old" "$new"; do [ -x "$b" ] || { echo "no tool at $b" >&2; exit 2; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/filigra-same.XXXXXX")
trap 'rm -rf "$work"' EXIT
for kind in kazarisen mutated mixed huge; do
    python3 "$here/gen_scenes.py" "$work/$kind" "$groups" "$per_group" "$seed" --kind "$kind"
    seed=$((seed + 1))
done
g=0
while [ "$g" -lt "$groups" ]; do
    python3 "$here/gen_example_scenes.py" "$work/examples/e$g" "$((per_group * 2))" "$((seed + g))"
    g=$((g + 1))
done

{
    echo "$root/examples"
    echo "$root/tests/data/scenes"
    for d in "$root"/tests/data/model/*/; do echo "${d%/}"; done
    for d in "$work"/*/*/; do echo "${d%/}"; done
} | xargs -P "$jobs" -I '{}' sh "$here/same_traces.sh" --folder "$old" "$new" '{}' \
    > "$work/results"

same=$(grep -c '^SAME' "$work/results" || true)
differ=$(grep -c '^DIFF' "$work/results" || true)
grep '^DIFF' "$work/results" | sort || true
echo "compared $((same + differ)) scenes: $same the same, $differ differ"
[ "$differ" = 0 ]
