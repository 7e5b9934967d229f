#!/bin/sh
# Compares the drawing traces of the library (filigra trace) with those of the model in
# trace_model.py, byte for byte: the shipped examples, the golden scenes, the model's
# reproducers in tests/data/model/ and freshly generated random scenes (gen_scenes.py).
#
#   tests/model/compare.sh [-b FILIGRA] [-g GROUPS] [-n SCENES_PER_GROUP] [-s SEED] [-j JOBS] [-k]
#
# -k keeps the folder of generated scenes. Exit status 0 when every trace agrees, 1 otherwise.
# Groups run in parallel, the scenes of one group one after the other.
# Scenes for which the model finds no defined result (see MODEL_STRICT_* in trace_model.py)
# are counted apart, not compared.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# One folder of scenes: prints SAME, DIFF or UNDEF and the scene, one line each.
if [ "${1:-}" = --folder ]; then
    filigra=$2 host_folder=$3 folder=$4
    out=$(mktemp -d "${TMPDIR:-/tmp}/filigra-model-run.XXXXXX")
    ulimit -f 2000000   # a runaway trace stops at about 1 GB and shows as a difference
    for scene in "$folder"/*.json; do
        [ -f "$scene" ] || continue
        (cd "$folder" && "$filigra" trace "$(basename "$scene")") > "$out/lib" 2> /dev/null || true
        python3 "$here/trace_model.py" "$scene" --host-folder "$host_folder" > "$out/model"
        if grep -q '^undefined' "$out/model"; then
            echo "UNDEF $scene"
        elif cmp -s "$out/lib" "$out/model"; then
            echo "SAME $scene"
        else
            echo "DIFF $scene"
        fi
    done
    rm -rf "$out"
    exit 0
fi

filigra=$root/build/model/tools/filigra
groups=10
per_group=25
seed=1
jobs=$(nproc 2> /dev/null || echo 4)
keep=0
while getopts b:g:n:s:j:k opt; do
    case $opt in
        b) filigra=$OPTARG ;;
        g) groups=$OPTARG ;;
        n) per_group=$OPTARG ;;
        s) seed=$OPTARG ;;
        j) jobs=$OPTARG ;;
        k) keep=1 ;;
        *) exit 2 ;;
    esac
done
[ -x "$filigra" ] || { echo "no filigra at $filigra (build target filigra_tool)" >&2; exit 2; }
filigra=$(cd "$(dirname "$filigra")" && pwd)/$(basename "$filigra")
host_folder=$(dirname "$(readlink -f "$filigra")")/

work=$(mktemp -d "${TMPDIR:-/tmp}/filigra-model.XXXXXX")
if [ "$keep" = 1 ]; then echo "scenes kept in $work"; else trap 'rm -rf "$work"' EXIT; fi

half=$(( (groups + 1) / 2 ))
python3 "$here/gen_scenes.py" "$work/kz" "$groups" "$per_group" "$seed" --kind kazarisen
python3 "$here/gen_scenes.py" "$work/mutated" "$half" "$per_group" "$((seed + 1))" --kind mutated
python3 "$here/gen_scenes.py" "$work/mixed" "$half" "$per_group" "$((seed + 2))" --kind mixed
python3 "$here/gen_scenes.py" "$work/hatch" "$half" "$per_group" "$((seed + 3))" --kind hatch
python3 "$here/gen_scenes.py" "$work/huge" "$half" "$per_group" "$((seed + 4))" --kind huge

{
    echo "$root/examples"
    echo "$root/tests/data/scenes"
    for d in "$root"/tests/data/model/*/; do echo "${d%/}"; done
    for d in "$work"/*/*/; do echo "${d%/}"; done
} | xargs -P "$jobs" -I '{}' sh "$here/compare.sh" --folder "$filigra" "$host_folder" '{}' \
    > "$work/results"

same=$(grep -c '^SAME' "$work/results" || true)
differ=$(grep -c '^DIFF' "$work/results" || true)
undefined=$(grep -c '^UNDEF' "$work/results" || true)
grep '^DIFF' "$work/results" | sort || true
echo "compared $((same + differ)) scenes: $same same, $differ differ; $undefined without a defined trace"
[ "$differ" = 0 ]
