#!/bin/sh
# Compares the drawing traces of the library (filigra trace) with those of the model in
# trace_model.py, byte for byte: the shipped examples, the golden scenes, the model's own
# reproducers and freshly generated random scenes.
#
#   tests/model/compare.sh [-b FILIGRA] [-g GROUPS] [-n SCENES_PER_GROUP] [-s SEED] [-k]
#
# -k keeps the folder of generated scenes. Exit status 0 when every trace agrees, 1 otherwise.
# Scenes for which the model finds no defined result (a 32-bit value that does not fit, a
# vertex where the path turns back onto itself) are counted apart, not compared.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
filigra=$root/build/model/tools/filigra
groups=10
per_group=25
seed=1
keep=0
while getopts b:g:n:s:k opt; do
    case $opt in
        b) filigra=$OPTARG ;;
        g) groups=$OPTARG ;;
        n) per_group=$OPTARG ;;
        s) seed=$OPTARG ;;
        k) keep=1 ;;
        *) exit 2 ;;
    esac
done
[ -x "$filigra" ] || { echo "no filigra at $filigra (build target filigra_tool)" >&2; exit 2; }
filigra=$(cd "$(dirname "$filigra")" && pwd)/$(basename "$filigra")
host_folder=$(dirname "$(readlink -f "$filigra")")/

work=$(mktemp -d "${TMPDIR:-/tmp}/filigra-model.XXXXXX")
if [ "$keep" = 1 ]; then echo "scenes kept in $work"; else trap 'rm -rf "$work"' EXIT; fi

python3 "$here/gen_scenes.py" "$work/kz" "$groups" "$per_group" "$seed" --kind kazarisen
python3 "$here/gen_scenes.py" "$work/mixed" "$(( (groups + 1) / 2 ))" "$per_group" "$((seed + 1))" --kind mixed
python3 "$here/gen_scenes.py" "$work/hatch" "$(( (groups + 1) / 2 ))" "$per_group" "$((seed + 2))" --kind hatch

same=0
differ=0
undefined=0
for scene in "$root"/examples/*.json "$root"/tests/data/scenes/*.json \
             "$root"/tests/data/model/*/*.json "$work"/*/*/*.json; do
    [ -f "$scene" ] || continue
    dir=$(dirname "$scene")
    base=$(basename "$scene")
    (cd "$dir" && "$filigra" trace "$base") > "$work/lib.trace" 2> /dev/null || true
    python3 "$here/trace_model.py" "$scene" --host-folder "$host_folder" > "$work/model.trace"
    if grep -q '^undefined' "$work/model.trace"; then
        undefined=$((undefined + 1))
    elif cmp -s "$work/lib.trace" "$work/model.trace"; then
        same=$((same + 1))
    else
        differ=$((differ + 1))
        echo "DIFFERS: $scene"
        diff "$work/model.trace" "$work/lib.trace" | head -n 6 | sed 's/^/    /'
    fi
done
echo "compared $((same + differ)) scenes: $same same, $differ differ; $undefined without a defined trace"
[ "$differ" = 0 ]
