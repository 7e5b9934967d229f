#!/usr/bin/env python3
"""Random scenes, pattern files and definition files for comparing the library with the model.

    tests/model/gen_scenes.py OUTDIR GROUPS SCENES_PER_GROUP SEED [--kind kazarisen|hatch|mixed|mutated|huge]

Each group is a folder OUTDIR/gNN with its own patterns/ (pattern and definition files) and
SCENES_PER_GROUP scenes s-NNN.json. The inputs keep to what the library's rules define; the
few points that the rules leave open are left out (coordinates are kept far from the 32-bit
limits, and every point a shape uses has been given a value in its file).
"""

import json
import os
import random
import sys


def real_text(rng, v):
    """One of several spellings of a real that strtold reads as (about) v."""
    c = rng.random()
    if c < 0.45:
        return repr(round(v, rng.choice([0, 1, 2, 3, 6])))
    if c < 0.6:
        return '%d' % int(v)
    if c < 0.7:
        return '%e' % v
    if c < 0.78:
        t = '%.17g' % v
        return t if len(t) <= 19 else repr(round(v, 3))
    if c < 0.84:
        return '+' + repr(round(abs(v), 2)) if v >= 0 else repr(round(v, 2))
    if c < 0.9:
        t = repr(round(v, 1))
        k = rng.randrange(len(t) + 1)
        return t[:k] + rng.choice([' ', '\r\n', '\t', ' \x01']) + t[k:]
    if c < 0.95:
        return float(int(v)).hex() if int(v) != 0 else '0x0p0'
    return '%.3E' % v


def int_text(rng, v):
    c = rng.random()
    if c < 0.8:
        return '%d' % v
    if c < 0.9:
        return ' %d ' % v
    return '+%d' % v if v >= 0 else '%d' % v


def coordinate(rng):
    c = rng.random()
    if c < 0.75:
        return rng.uniform(0, 100)
    if c < 0.85:
        return float(rng.choice([0, 25, 50, 75, 100, 99, 1]))
    return rng.uniform(-60, 170)


def pattern_file(rng):
    """Bytes of a pattern file, mostly well formed, sometimes ending in a fault."""
    blocks = []
    defined = 0            # points 0 .. defined-1 hold a value from an earlier list
    nblocks = rng.choice([1, 1, 2, 2, 3, 4, 6])
    width = 1
    for b in range(nblocks):
        kind = rng.choice(['LINE', 'BEZIER', 'BEZIER'])
        if kind == 'LINE':
            np_ = rng.choice([2, 2, 2, 3, 1])
            used = 2
        else:
            np_ = rng.choice([2, 3, 4, 4, 4, 5, 7, 7, 10, 13, 16, 6, 9])
            used = max(1, 3 * ((np_ - 1) // 3) + 1) if np_ >= 4 else 1
        pairs = max(used, 0)
        if defined >= used and rng.random() < 0.2:
            pairs = rng.randrange(0, used + 1)
        elif rng.random() < 0.2:
            pairs = min(16, used + rng.randrange(0, 3))
        pts = []
        for _ in range(pairs):
            pts.append((coordinate(rng), coordinate(rng)))
        if rng.random() < 0.15 and len(pts) >= 1 and pts:
            pts[-1] = pts[0] if len(pts) > 1 else pts[-1]
        fields = []
        if rng.random() < 0.85 or b == 0:
            wc = rng.random()
            if wc < 0.6:
                width = rng.choice([1, 2, 3, 5, 8, 10, 20])
            elif wc < 0.9:
                width = rng.randrange(0, 120)
            else:
                width = rng.choice([-5, 0, 150, 400])
            fields.append('[WIDTH=%s]' % int_text(rng, width))
        fields.append('[NP=%s]' % int_text(rng, np_))
        values = []
        for x, y in pts:
            values += [real_text(rng, x), real_text(rng, y)]
        odd = False
        if defined > len(pts) and rng.random() < 0.1:
            values.append(real_text(rng, coordinate(rng)))  # x only: y kept from before
            odd = True
        if pts or odd:
            fields.append('[XYLIST=%s]' % ','.join(values))
        elif defined < used:
            continue
        defined = max(defined, len(pts) + (1 if odd else 0))
        if rng.random() < 0.3:
            rng.shuffle(fields)
        if rng.random() < 0.05:
            fields.append(fields[0])
        header = '<%s>' % kind
        if rng.random() < 0.08:
            k = rng.randrange(1, len(header))
            header = header[:k] + rng.choice([' ', '\r\n']) + header[k:]
        sep = rng.choice(['', '', ' ', '\r\n'])
        blocks.append(header + '[%d]' % len(fields) + sep.join(fields))
    text = ''.join(b + rng.choice(['\r\n', '\r\n', '', '\n', ' junk ']) for b in blocks)
    q = rng.random()
    if q < 0.04:
        text = text.replace('[WIDTH=', '[WIDTH=00000000000000000000', 1)
    elif q < 0.08:
        text = text.replace('[WIDTH=', '[W I\r\nDTH=', 1)
    elif q < 0.12:
        text = text.replace('][', '] [', 1).replace('[3]', '[ 3\t]', 1)
    elif q < 0.16:
        text = text.replace('XYLIST=', 'XYLIST=1.00000000000000000000001,', 1)
    elif q < 0.18:
        text = text.replace('XYLIST=', 'XYLIST=12345678901234567890123,', 1)
    f = rng.random()
    if f < 0.05:
        text += '<line>[3][WIDTH=1][NP=2][XYLIST=0,0,100,100]\r\n'
    elif f < 0.1:
        text += '<LINE>[0][WIDTH=1]\r\n<LINE>[1][WIDTH=1]'
    elif f < 0.15:
        text += '<BEZIER>[3][WIDTH=2][NP=4][XYLIST=0,0,10'
    elif f < 0.2:
        text += '<LINE>[5][WIDTH=2][NP=2][XYLIST=0,0,100,100]\r\n'
    elif f < 0.22:
        text += '<LINE>[1][COLOR=3]\r\n'
    elif f < 0.24:
        text += '<BEZIERXXXXXXXXXXXXXXXXXXXXXXX>[3][WIDTH=2][NP=4][XYLIST=0,0,10,10,20,20,30,0]'
    if rng.random() < 0.05:
        text = 'comment before the first block\r\n' + text
    return text.encode('ascii')


def definition_file(rng, patterns):
    lines = []
    names = {}
    for key in ('START', 'MIDDLE', 'END'):
        c = rng.random()
        if c < 0.8:
            name = rng.choice(patterns)
            where = rng.random()
            if where < 0.55:
                value = 'patterns/' + name
            elif where < 0.7:
                value = name          # found through the record's folder
            elif where < 0.8:
                value = 'nowhere/' + name   # fallback: the record's folder + the name
            elif where < 0.85:
                value = 'sub\\' + name      # a backslash separates folders only when split
            elif where < 0.9:
                value = rng.choice(['patterns/\u8868.KSP', 'nowhere/\u8868.KSP',
                                    'x\u8868y\\\u8868.KSP'])
            elif where < 0.95:
                value = rng.choice(['patterns/dir.KSP', 'patterns/', 'patterns'])
            else:
                value = 'patterns/' + name.replace('.KSP', '.ksp')
        elif c < 0.9:
            value = 'patterns/missing%d.KSP' % rng.randrange(5)
        elif c < 0.95:
            value = ''
        else:
            value = None
        names[key] = value
    comment = rng.choice(['', 'a comment', 'x' * 45, 'with ; semicolon'])
    haba = rng.choice(['200', '100', '20', '7.5', '50', '400', '1000', '1e2', '0', '-20',
                       '3.3333333333333335', '0x1.9p7', ' 150', '33.3', '2.5'])
    entries = []
    for key in ('START', 'MIDDLE', 'END'):
        if names[key] is not None:
            k = key if rng.random() < 0.85 else key.lower()
            tail = rng.choice(['', '', ' trailing words', '\t'])
            entries.append('%s="%s"%s' % (k, names[key], tail))
    entries.append('COMMENT="%s"' % comment)
    if rng.random() < 0.9:
        entries.append('HABA=%s' % haba)
    if rng.random() < 0.2:
        rng.shuffle(entries)
    text = b''
    for e in entries:
        text += e.encode('cp932') + rng.choice([b'\r\n', b'\r\n', b'\r\n\r\n', b'\n'])
    q = rng.random()
    if q < 0.05:
        text = text.replace(b'COMMENT=', b'; note\r\nCOMMENT=', 1)
    elif q < 0.1:
        text = text.rstrip(b'\r\n')                  # no line end after the last value
    elif q < 0.14:
        text = text.replace(b'" ', b'"\x95\x5c ', 1).replace(b'"\r', b'"\x93\xfa\r', 1)
    elif q < 0.17:
        text = text.replace(b'\nMIDDLE', b'\n MIDDLE', 1)
    elif q < 0.2:
        text = text.replace(b'END=', b'END =', 1)
    elif q < 0.23:
        text = text.replace(b'START=', b'StArT=\r\n', 1)
    elif q < 0.26:
        text = text.replace(b'HABA=', b'HABA=\x93\xfa', 1)
    elif q < 0.28:
        text = text.replace(b'HABA=', b'HABA=' + b' ' * 36, 1)
    elif q < 0.3:
        text = text.replace(b'COMMENT=', b'ABCDEFGHIJKLMNOPQRSTUVWXYZ=\r\nCOMMENT=', 1)
    elif q < 0.32:
        text = b'\t\r\n\x01' + text
    return text


def grid_polyline(rng):
    n = rng.choice([3, 4, 5, 6])
    pts = [(rng.randrange(0, 300), rng.randrange(0, 300))]
    for _ in range(n - 1):
        px, py = pts[-1]
        k = rng.randrange(1, 6)
        dx, dy = rng.choice([(10, 0), (0, 10), (-10, 0), (0, -10), (6, 8), (-8, 6)])
        pts.append((px + k * dx, py + k * dy))
    return [list(p) for p in pts]


def long_polyline(rng):
    x, y = rng.randrange(0, 500), rng.randrange(0, 500)
    pts = [[x, y]]
    for _ in range(rng.choice([20, 60, 150])):
        step = rng.choice([1, 2, 3, 5, 10, 30])
        x += rng.randrange(-step, step + 1)
        y += rng.randrange(-step, step + 1)
        pts.append([x, y])
    return pts


def polyline(rng):
    c = rng.random()
    if c < 0.15:
        return grid_polyline(rng)
    if c < 0.2:
        return long_polyline(rng)
    n = rng.choice([2, 2, 3, 3, 4, 5, 6, 8])
    scale = rng.choice([1, 5, 30, 200, 1000, 5000])
    ox, oy = rng.randrange(-200, 600), rng.randrange(-200, 600)
    pts = [(ox, oy)]
    for _ in range(n - 1):
        c = rng.random()
        px, py = pts[-1]
        if c < 0.1:
            pts.append((px, py))                       # repeated vertex
        elif c < 0.18 and len(pts) >= 2:
            qx, qy = pts[-2]
            f = rng.choice([0.5, 2, 0.3, 1.7])
            nx = px + int((qx - px) * f)
            ny = py + int((qy - py) * f)
            if (nx, ny) != (px, py):
                pts.append((nx + rng.choice([0, 0, 1]), ny))   # (near) turn-back
            else:
                pts.append((px + 1, py))
        elif c < 0.25:
            pts.append((px + rng.choice([-1, 1, 2]), py + rng.choice([-1, 0, 1])))
        else:
            pts.append((px + rng.randrange(-scale, scale + 1),
                        py + rng.randrange(-scale, scale + 1)))
    return [list(p) for p in pts]


def base(rng):
    c = rng.random()
    if c < 0.6:
        return rng.randrange(2, 120)
    if c < 0.75:
        return rng.choice([2, 3])
    if c < 0.9:
        return rng.randrange(120, 2000)
    if c < 0.97:
        return rng.randrange(2000, 200000)
    return rng.choice([1, 0, -5])


def limit_rect(rng, verts):
    if rng.random() < 0.5:
        return None
    xs = [v[0] for v in verts]
    ys = [v[1] for v in verts]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    w = max(1, x1 - x0)
    h = max(1, y1 - y0)
    l = rng.randrange(x0 - w // 2, x1 + 1)
    t = rng.randrange(y0 - h // 2, y1 + 1)
    rect = [l, t, l + rng.randrange(0, w + 1), t + rng.randrange(0, h + 1)]
    if rng.random() < 0.05:
        rect = [rect[2], rect[3], rect[0], rect[1]]     # right of left, bottom above top
    return [max(-2 ** 31, min(2 ** 31 - 1, v)) for v in rect]


def huge_polyline(rng):
    n = rng.choice([2, 3, 4, 5])
    lim = rng.choice([10 ** 6, 10 ** 8, 2 * 10 ** 9])
    return [[rng.randrange(-lim, lim + 1), rng.randrange(-lim, lim + 1)] for _ in range(n)]


def huge_base(rng):
    return rng.choice([rng.randrange(10 ** 6, 10 ** 8), rng.randrange(10 ** 8, 2 ** 31),
                       2 ** 31 - 1, rng.randrange(2, 100)])


def kazarisen_call(rng, defs, numbered, huge=False):
    verts = huge_polyline(rng) if huge else polyline(rng)
    mode_c = rng.random()
    if mode_c < 0.35:
        mode, name = 2, rng.choice(defs) + '.KZS'
    elif mode_c < 0.5:
        mode, name = 3, rng.choice(defs)
    elif mode_c < 0.6:
        mode, name = rng.choice([0, 1, -4, 99, -2005]), 'patterns/' + rng.choice(defs) + '.KZS'
    elif mode_c < 0.9:
        n = rng.choice(numbered)
        mode, name = rng.choice([0, 1, 2, 3, 4, 2, 3, 12]) * 1000 + n, 'ignored'
        if mode < 100:
            mode += 1000
    elif mode_c < 0.95:
        mode, name = 2, 'absent.KZS'
    else:
        mode, name = rng.choice([2, 3]), rng.choice(defs)
    rec = {
        'folder': rng.choice(['patterns/'] * 12 + ['', './patterns/']),
        'lineRed': rng.choice([0, 255, 20, 300, -1, 128]),
        'lineGreen': rng.randrange(0, 256), 'lineBlue': rng.randrange(-10, 300),
        'definitionMode': mode, 'definitionName': name,
        'passValue': rng.randrange(-5, 5),
        'vertices': verts,
        'patternLengthBase': rng.choice([base(rng), 10, 20, 5]), 'bandWidthBase': base(rng),
        'limitRect': limit_rect(rng, verts),
    }
    if huge:
        # at most a few hundred units, whatever the definition's width (down to 2.5)
        total = sum(((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5
                    for a, b in zip(verts, verts[1:]))
        rec['patternLengthBase'] = min(2 ** 31 - 1, max(huge_base(rng), int(total / 10) + 2))
        rec['bandWidthBase'] = huge_base(rng)
    if rng.random() < 0.03:
        rec['definitionName'] = None
    if rng.random() < 0.05:
        rec['vertexCount'] = rng.randrange(0, len(verts) + 1)
    return {'call': 'KazariSenDraw', 'record': rec}


def polygon(rng):
    n = rng.choice([3, 3, 4, 5, 6, 8, 2])
    size = rng.choice([20, 100, 400, 1000])
    ox, oy = rng.randrange(-300, 600), rng.randrange(-300, 600)
    pts = [[ox + rng.randrange(0, size + 1), oy + rng.randrange(0, size + 1)] for _ in range(n)]
    if rng.random() < 0.05:
        pts = [[ox, oy + k] for k in range(n)]
    return pts


def hatch_call(rng):
    verts = polygon(rng)

    def set_fields(k):
        style = rng.choice([0, 1, 1, 2, 3, 4, 5, 6, 7, -1])
        width = rng.choice([0, 1, 1, 2, 3, 5, -1])
        spacing = rng.choice([0, 1, 2, 5, 8, 10, 13, 25, -3])
        angle = rng.choice([0.0, 45.0, 30.0, 84.0, 85.0, 90.0, 180.0, 270.0, -30.0,
                            rng.uniform(-180, 180), rng.uniform(-720, 720),
                            84.26, 5.74, 135.0, 360.0, 12.5])
        scale = rng.choice([1.0, 1.0, 0.5, 2.0, 0.2, 1.5, rng.uniform(0.3, 3), 0.0, -1.0])
        if spacing * scale < 2:
            spacing = max(spacing, 3)
        return {'style%d' % k: style, 'width%d' % k: width, 'spacing%d' % k: spacing,
                'angle%d' % k: angle, 'scale%d' % k: scale}

    rec = {'lineRed': rng.randrange(0, 256), 'lineGreen': rng.randrange(-3, 300),
           'lineBlue': rng.randrange(0, 256), 'passValue': 0, 'vertices': verts,
           'limitRect': limit_rect(rng, verts),
           'fillBackground': rng.choice([0, 0, 1, 2]),
           'backRed': rng.randrange(0, 256), 'backGreen': rng.randrange(0, 256),
           'backBlue': rng.randrange(0, 300)}
    rec.update(set_fields(1))
    rec.update(set_fields(2))
    if rng.random() < 0.05:
        rec['vertexCount'] = rng.randrange(0, len(verts) + 1)
    return {'call': 'HatchingDraw', 'record': rec}


MUTATION_BYTES = b'<>[]=,"\r\n\t .\\/:0123456789-+eExXpPLINEBZRWDTHYSabc;\x01'


def mutate(rng, data):
    """A few random byte edits: deletions, insertions, copies, cuts."""
    data = bytearray(data)
    for _ in range(rng.randrange(1, 4)):
        if not data:
            break
        op = rng.random()
        k = rng.randrange(len(data))
        if op < 0.3:
            del data[k:k + rng.randrange(1, 6)]
        elif op < 0.6:
            ins = bytes(rng.choice(MUTATION_BYTES) for _ in range(rng.randrange(1, 4)))
            if rng.random() < 0.05:
                ins = b'\x93\xfa'
            data[k:k] = ins
        elif op < 0.75:
            j = rng.randrange(len(data))
            data[k:k] = data[j:j + rng.randrange(1, 30)]
        elif op < 0.9:
            data[k] = rng.choice(MUTATION_BYTES)
        else:
            del data[k:]
    return bytes(data)


def make_group(folder, rng, scenes, kind):
    pdir = os.path.join(folder, 'patterns')
    os.makedirs(pdir, exist_ok=True)
    patterns = []
    for i in range(rng.randrange(4, 12)):
        name = 'p%02d.KSP' % i
        data = pattern_file(rng)
        if kind == 'mutated' and rng.random() < 0.7:
            data = mutate(rng, data)
        with open(os.path.join(pdir, name), 'wb') as f:
            f.write(data)
        patterns.append(name)
    defs = []
    for i in range(rng.randrange(3, 8)):
        name = 'd%02d' % i
        data = definition_file(rng, patterns)
        if kind == 'mutated' and rng.random() < 0.6:
            data = mutate(rng, data)
        with open(os.path.join(pdir, name + '.KZS'), 'wb') as f:
            f.write(data)
        defs.append(name)
    numbered = []
    for n in rng.sample(range(0, 1000), 3):
        with open(os.path.join(pdir, '%d.KZS' % n), 'wb') as f:
            f.write(definition_file(rng, patterns))
        numbered.append(n)
    numbered.append(999)  # no such file
    with open(os.path.join(pdir, '\u8868.KSP'), 'wb') as f:
        f.write(pattern_file(rng))
    os.makedirs(os.path.join(pdir, 'dir.KSP'), exist_ok=True)
    for s in range(scenes):
        calls = []
        for _ in range(rng.randrange(1, 5)):
            if kind == 'hatch' or (kind == 'mixed' and rng.random() < 0.3):
                calls.append(hatch_call(rng))
            else:
                calls.append(kazarisen_call(rng, defs, numbered, kind == 'huge'))
        with open(os.path.join(folder, 's-%03d.json' % s), 'w') as f:
            json.dump({'calls': calls}, f, indent=1)


def main(argv):
    kind = 'mixed'
    if '--kind' in argv:
        k = argv.index('--kind')
        kind = argv[k + 1]
        del argv[k:k + 2]
    out, groups, scenes, seed = argv[1], int(argv[2]), int(argv[3]), int(argv[4])
    rng = random.Random(seed)
    for g in range(groups):
        make_group(os.path.join(out, 'g%02d' % g), rng, scenes, kind)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
