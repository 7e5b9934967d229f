"""Writes scenes of long decorative lines on the examples' definitions, for comparing the
traces of the mapping kernels (tests/pattern/kernel_traces.sh, tests/windows/run_wine_tests.sh).

    tests/pattern/large_scenes.py OUTDIR SEED [SCENES]

OUTDIR gets a copy of examples/patterns with every definition also under a number (1.KZS,
2.KZS, ...), so that the numbered modes lay each one in the three band alignments, and
scenes large-NN.json: each a few lines of 1 500 to 6 000 vertices (a straight run, a
zigzag, a wandering walk with repeated vertices and turns straight back, a spiral), with
and without a visible rectangle. Deterministic for a seed.
"""

import json
import math
import os
import random
import shutil
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))


def path(rng, kind, n):
    x, y = rng.randrange(-2000, 2000), rng.randrange(-2000, 2000)
    out = [[x, y]]
    for i in range(1, n):
        if kind == 'straight':
            x += 10
        elif kind == 'zigzag':
            x += 10
            y += 10 if i % 2 else -10
        elif kind == 'walk':
            r = rng.random()
            if r < 0.05:
                pass  # a repeated vertex
            elif r < 0.08 and len(out) > 1:
                x, y = out[-2]  # straight back
            else:
                x += rng.randrange(-25, 26)
                y += rng.randrange(-25, 26)
        else:  # spiral
            a = i * 0.05
            x = int(round(300 * math.cos(a) * (1 + i / n)))
            y = int(round(300 * math.sin(a) * (1 + i / n)))
        out.append([x, y])
    return out


def main():
    out_dir, seed = sys.argv[1], int(sys.argv[2])
    scenes = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    rng = random.Random(seed)
    patterns = os.path.join(out_dir, 'patterns')
    shutil.rmtree(patterns, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, 'examples', 'patterns'), patterns)
    names = sorted(f for f in os.listdir(patterns) if f.endswith('.KZS') and f[0].isalpha())
    for number, name in enumerate(names, start=1):
        shutil.copyfile(os.path.join(patterns, name), os.path.join(patterns, '%d.KZS' % number))
    for s in range(scenes):
        calls = []
        for _ in range(4):
            kind = rng.choice(['straight', 'zigzag', 'walk', 'spiral'])
            n = rng.randrange(1500, 6001)
            number = rng.randrange(1, len(names) + 1)
            record = {
                'folder': 'patterns/',
                'lineRed': rng.randrange(256), 'lineGreen': rng.randrange(256),
                'lineBlue': rng.randrange(256),
                # centred, opposite side, offset side
                'definitionMode': rng.choice([1, 2, 3]) * 1000 + number,
                'definitionName': 'ignored',
                'vertices': path(rng, kind, n),
                'patternLengthBase': rng.randrange(8, 90),
                'bandWidthBase': rng.randrange(4, 60),
                'limitRect': None,
            }
            if rng.random() < 0.25:
                record['limitRect'] = [-500, -500, 500, 500]
            calls.append({'call': 'KazariSenDraw', 'record': record})
        with open(os.path.join(out_dir, 'large-%02d.json' % s), 'w') as f:
            json.dump({'calls': calls}, f)


if __name__ == '__main__':
    main()
