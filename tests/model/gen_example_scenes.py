#!/usr/bin/env python3
"""Random decorative-line scenes on the shipped examples' definitions.

    tests/model/gen_example_scenes.py OUTDIR SCENES SEED

Writes OUTDIR/patterns (a copy of examples/patterns) and SCENES scenes s-NNNNN.json, each a
few KazariSenDraw calls on random polylines: short and long, straight runs, zigzags, sharp
and exact turn-backs, repeated vertices, single points, runs of tiny steps, with every
definition of the examples, centred and on either side (the numbered modes' thousands),
with and without a visible rectangle. The traces of two builds of the tool on these scenes
must be byte for byte the same (tests/model/same_traces.sh).
"""

import json
import os
import random
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, '..', '..', 'examples', 'patterns')


def polyline(rng):
    c = rng.random()
    x, y = rng.randrange(-300, 600), rng.randrange(-300, 600)
    pts = [[x, y]]
    if c < 0.1:
        # a single point, or the same point again and again
        return pts * rng.choice([1, 2, 3, 5])
    if c < 0.25:
        # a zigzag of equal teeth
        step, tooth = rng.choice([1, 2, 5, 10, 30]), rng.choice([1, 3, 10, 40])
        for i in range(rng.choice([3, 10, 50, 300])):
            pts.append([x + (i + 1) * step, y + (i % 2) * tooth])
        return pts
    if c < 0.35:
        # back and forth along one line: exact turn-backs at every vertex
        a, b = [x, y], [x + rng.randrange(-80, 81), y + rng.randrange(-80, 81)]
        return [a, b] * rng.choice([1, 2, 5, 20])
    n = rng.choice([2, 3, 4, 6, 10, 30, 100, 400])
    scale = rng.choice([1, 2, 3, 10, 40, 200, 1000])
    for _ in range(n - 1):
        d = rng.random()
        px, py = pts[-1]
        if d < 0.08:
            pts.append([px, py])  # repeated vertex
        elif d < 0.14 and len(pts) >= 2:
            qx, qy = pts[-2]
            f = rng.choice([0.5, 1, 2, 0.1])
            pts.append([px + int((qx - px) * f) + rng.choice([0, 0, 1]), py + int((qy - py) * f)])
        elif d < 0.22:
            pts.append([px + rng.choice([-1, 0, 1]), py + rng.choice([-1, 0, 1])])
        else:
            pts.append([px + rng.randrange(-scale, scale + 1), py + rng.randrange(-scale, scale + 1)])
    return pts


def call(rng, names, numbered):
    verts = polyline(rng)
    c = rng.random()
    if c < 0.6:
        mode, name = 2, rng.choice(names)
    elif c < 0.9:
        mode, name = rng.choice([0, 1, 2]) * 1000 + rng.choice(numbered), ''
        if mode < 100:
            mode += 1000
    else:
        mode, name = 3, rng.choice(names)[:-4]
    xs = [v[0] for v in verts]
    ys = [v[1] for v in verts]
    rect = None
    if rng.random() < 0.3:
        l, t = min(xs) + rng.randrange(-50, 50), min(ys) + rng.randrange(-50, 50)
        rect = [l, t, l + rng.randrange(0, 300), t + rng.randrange(0, 300)]
    rec = {
        'folder': 'patterns/', 'lineRed': rng.randrange(0, 256), 'lineGreen': rng.randrange(0, 256),
        'lineBlue': rng.randrange(0, 256), 'definitionMode': mode, 'definitionName': name,
        'passValue': 0, 'vertices': verts,
        'patternLengthBase': rng.choice([2, 3, 5, 10, 20, 37, 60, 150, 1000]),
        'bandWidthBase': rng.choice([2, 3, 7, 20, 28, 64, 300]),
        'limitRect': rect,
    }
    return {'call': 'KazariSenDraw', 'record': rec}


def main(argv):
    out, scenes, seed = argv[1], int(argv[2]), int(argv[3])
    rng = random.Random(seed)
    patterns = os.path.join(out, 'patterns')
    if not os.path.isdir(patterns):
        shutil.copytree(EXAMPLES, patterns)
    names = sorted(n for n in os.listdir(patterns) if n.endswith('.KZS'))
    numbered = [int(n[:-4]) for n in names if n[:-4].isdigit()] + [7]  # 7: no such file
    for s in range(scenes):
        calls = [call(rng, names, numbered) for _ in range(rng.randrange(1, 5))]
        with open(os.path.join(out, 's-%05d.json' % s), 'w') as f:
            json.dump({'calls': calls}, f)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
