#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the examples and the test fixtures.

  fuzz/make_seeds.py            # rewrites fuzz/corpus/<target>/

Each seed is named after the file or scene call it came from. The input formats are those
described at the top of each fuzz/<target>.cpp.
"""
import glob
import json
import os
import re
import shutil
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
SEPARATOR = b"\n#~#\n"
PATTERNS = os.path.join(ROOT, "examples", "patterns")


def i32(v):
    return struct.pack("<i", int(v))


def f64(v):
    return struct.pack("<d", float(v))


def points(vertices):
    return b"".join(i32(x) + i32(y) for x, y in vertices)


def limit(record):
    rect = record.get("limitRect")
    if not rect:
        return b"\0" + i32(0) * 4
    return b"\1" + b"".join(i32(v) for v in rect)


def hatch_seed(r):
    vertices = r.get("vertices", [])
    head = [r.get("vertexCount", len(vertices))]
    head += [r.get(k, 0) for k in ("lineRed", "lineGreen", "lineBlue", "passValue",
                                     "style1", "width1", "spacing1", "style2", "width2",
                                     "spacing2", "fillBackground", "backRed", "backGreen",
                                     "backBlue")]
    reals = [r.get(k, d) for k, d in (("angle1", 0.0), ("scale1", 1.0), ("angle2", 0.0),
                                      ("scale2", 1.0))]
    return (b"".join(i32(v) for v in head) + b"".join(f64(v) for v in reals) + limit(r) +
            points(vertices))


def pattern_names(definition):
    """The base names of the start, middle and end patterns of a definition file."""
    names = []
    for key in (b"START=", b"MIDDLE=", b"END="):
        m = re.search(re.escape(key) + rb'"([^"]*)"', definition, re.IGNORECASE)
        names.append(os.path.basename(m.group(1).decode("latin-1").replace("\\", "/"))
                     if m else None)
    return names


def kazarisen_seed(r):
    """The record, then the sections: vertices, name, definition file, three patterns."""
    vertices = r.get("vertices", [])
    name = r.get("definitionName")
    mode = r.get("definitionMode", 0)
    flags = 0
    if r.get("folder", "x/") == "" or len(r.get("folder", "x/")) < 3:
        flags |= 2
    if name is None:
        flags |= 4
    head = [r.get("vertexCount", len(vertices)), r.get("patternLengthBase", 0),
            r.get("bandWidthBase", 0), mode, r.get("lineRed", 0), r.get("lineGreen", 0),
            r.get("lineBlue", 0), r.get("passValue", 0)]
    rect = r.get("limitRect")
    record = b"".join(i32(v) for v in head) + bytes([flags | (1 if rect else 0)])
    record += b"".join(i32(v) for v in (rect or [0, 0, 0, 0]))
    # The definition file the call reads, with its patterns renamed s, m and e.
    if mode >= 100:
        file_name = "%d.KZS" % (mode % 1000)
    elif mode == 3:
        file_name = (name or "") + ".KZS"
    else:
        file_name = name or ""
    base = os.path.basename(file_name.replace("\\", "/"))
    path = os.path.join(PATTERNS, base)
    sections = [points(vertices), os.path.basename((name or "").replace("\\", "/")).encode()]
    if os.path.isfile(path):
        definition = open(path, "rb").read()
        files = []
        for tag, pattern in zip(("s", "m", "e"), pattern_names(definition)):
            pattern_path = os.path.join(PATTERNS, pattern) if pattern else ""
            files.append(open(pattern_path, "rb").read() if os.path.isfile(pattern_path)
                         else b"")
            if pattern:
                definition = definition.replace(pattern.encode(), tag.encode() + b".KSP")
        definition = definition.replace(b"patterns/", b"")
        sections += [definition] + files
    return record + SEPARATOR.join(sections)


# Small drawings of what the reader refuses or reads in part.
SVG_SEEDS = {
    "use-chain.svg": '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><defs>'
                     '<path id="a" d="M0 0L5 5"/><g id="b"><use href="#a"/><use href="#a" x="2"/>'
                     '</g></defs><use href="#b" transform="rotate(30 5 5)"/></svg>',
    "doctype.svg": '<?xml version="1.0"?><!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" '
                   '"svg11.dtd"><svg viewBox="0 0 4 4"><rect width="2" height="3" rx="1"/></svg>',
    "broken-path.svg": '<svg viewBox="0 0 9 9"><path d="M1 1 Q 4 0 5 5 T 8 8 A 2 3 40 1 0 1 1 L"/>'
                       '<polyline points="1 1 2"/></svg>',
    "nested.svg": '<svg width="10mm" height="5mm"><g transform="skewX(20) scale(2 1)"><svg x="1">'
                  '<ellipse cx="2" cy="2" rx="2" ry="1" stroke-width="0.5em"/></svg></g></svg>',
    # What a renderer draws: viewports, CSS transforms, prefixes, paints, entities, dots.
    "viewports.svg": '<svg xmlns="http://www.w3.org/2000/svg" xmlns:s="http://www.w3.org/2000/sv'
                     'g" viewBox="0 0 20 20"><defs><symbol id="y" viewBox="0 0 4 4" preserveAspe'
                     'ctRatio="xMaxYMin slice"><circle cx="2" cy="2" r="3"/></symbol><s:svg id="'
                     'v" width="50%" height="5" overflow="visible"><path d="M0 0 C9 9 -3 4 8 1 A'
                     '3 2 10 1 1 2 2"/></s:svg></defs><svg x="2" y="2" width="6" height="6" view'
                     'Box="-1 -1 2 2"><use href="#y" width="1" height="2"/><use href="#v" x="-1"'
                     '/></svg><use href="#v" width="3" style="transform: rotate(1rad) translateY'
                     '(2mm)"/></svg>',
    "paints.svg": '<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY d "M0 0L3 3"><!ENTITY % p "x"'
                  '>]><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 9" systemLanguag'
                  'e="en"><linearGradient id="g" href="#h"/><linearGradient id="h"><stop/></l'
                  'inearGradient><path d="&d;"/><g id="r" fill="url(#g)"><path d="M1 1 L4 4 L'
                  '1 4" stroke="rgba(0,0,0,-1)"/><use href="#r"/><ellipse cx="4" cy="4" ry="2'
                  '" rx="-1" stroke="context-stroke"/></g><use href="#r" stroke="#000a"/><swi'
                  'tch><path systemLanguage="de" d="M0 0H2"/><rect width="3" height="2" rx="-'
                  '1" ry="5"/></switch><path d="M2 2 z M3 3 L3 3" stroke="black" stroke-linec'
                  'ap="round"/>&d;</svg>',
}


# Files that the readers do not take as written (and a few that they do, with notes):
# what the observers must report, also seeds of the file targets.
NP2 = b"<LINE>[3][WIDTH=1][NP=2]"
READ_CASES = [
    ("unclosed-list.KSP", b"<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50\r\n"
                          b"<LINE>[3][WIDTH=10][NP=2][XYLIST=0,40,100,40]\r\n"),
    ("partly-read.KSP", b"<LINE>[3][WIDTH=10x0][NP=2][XYLIST=0,50,100x,50]\r\n"),
    ("not-integers.KSP", b"<LINE>[3][WIDTH=1e400][NP=2x][XYLIST=0,50,100,50]\r\n"
                         b"<LINE>[3][WIDTH=12.5][NP=2][XYLIST=0,50,100,50]\r\n"),
    ("out-of-range.KSP", b"<LINE>[3][WIDTH=99999999999][NP=2][XYLIST=0,1e999,100,1e-999]\r\n"),
    ("not-finite.KSP", NP2 + b"[XYLIST=0,nan,100,inf]\r\n"),
    ("long-token.KSP", NP2 + b"[XYLIST=0,50,100,50.00000000000000001,7]\r\n"
                       b"<LINE>[3][WIDTH=0000000000000000001234][NP=2][XYLIST=0,50,100,50]\r\n"),
    ("odd-list.KSP", NP2 + b"[XYLIST=0,50,100]\r\n"),
    ("fewer-pairs.KSP", NP2 + b"[XYLIST=0,50]\r\n"),
    ("pairs-beyond.KSP", NP2 + b"[XYLIST=0,50,100,50,3,4]\r\n"),
    ("text-between.KSP", b"junk<LINE>x[3][WIDTH=1]y[NP=2][XYLIST=0,50,100,50]z\r\n"),
    ("repeated-field.KSP", b"<LINE>[4][WIDTH=1][WIDTH=2][NP=2][XYLIST=0,50,100,50]\r\n"),
    ("notes.KSP", b"\xEF\xBB\xBF<LINE>[3][WID TH=1 0][NP=2][XYLIST=0,5 0,100,50]\n"
                  b"<LINE>[1][NP=2]\n"),
    ("width-partly.KZS", b'START="s.KSP"\r\nMIDDLE="m.KSP"\r\nEND="e.KSP"\r\n'
                         b'COMMENT="c"\r\nHABA=12abc\r\n'),
    ("unquoted.KZS", b'START="s.KSP"\r\nMIDDLE="m.KSP"\r\nEND=e.KSP\r\nCOMMENT="c"\r\n'
                     b'HABA=200\r\n'),
    ("no-closing.KZS", b'START="s.KSP\r\nMIDDLE="m.KSP"\r\nEND="e.KSP" junk\r\n'
                       b'HABA=1e999\r\n'),
    ("bom-lf.KZS", b'\xEF\xBB\xBFSTART="s.KSP"\nSTART="s.KSP"\nMIDDLE="m.KSP"\nEND="e.KSP"\n'),
]


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Style sheets as vector editors write them, and the kinds the reader skips.
STYLE_SEEDS = {
    "types-classes-ids.css": "path{stroke-width:10} .h{display:none} #a{stroke:#f00}\n"
                             "line.a, g .b, rect#c.d { fill: none !important; }\n",
    "editor.css": "/* written by an editor */\n.st0{fill:none;stroke:#000000;stroke-width:2;"
                  "stroke-miterlimit:10;}\n.st1{opacity:0.5;}\n",
    "skipped.css": "@media print { path { stroke: red } }\n@import url(\"a.css\");\n"
                   "a:hover, [x='1'], g > path { display: none }\nstray }\n<!-- -->",
}


def main():
    for target in ("hatching_draw_fuzz", "kazarisen_draw_fuzz", "pattern_file_fuzz",
                   "definition_file_fuzz", "svg_import_fuzz", "lossless_read_fuzz",
                   "svg_style_fuzz"):
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
    scenes = sorted(glob.glob(os.path.join(ROOT, "examples", "*.json")) +
                    glob.glob(os.path.join(ROOT, "tests", "data", "scenes", "*.json")))
    for scene in scenes:
        stem = os.path.splitext(os.path.basename(scene))[0]
        calls = json.load(open(scene)).get("calls", [])
        for n, call in enumerate(calls):
            record = call.get("record", {})
            if call.get("call") == "HatchingDraw":
                write("hatching_draw_fuzz", "%s-%d" % (stem, n), hatch_seed(record))
            elif call.get("call") == "KazariSenDraw":
                write("kazarisen_draw_fuzz", "%s-%d" % (stem, n), kazarisen_seed(record))
    for path in sorted(glob.glob(os.path.join(PATTERNS, "*.KSP")) +
                       glob.glob(os.path.join(ROOT, "tests", "data", "**", "*.ksp"),
                                 recursive=True) +
                       glob.glob(os.path.join(ROOT, "tests", "data", "**", "*.KSP"),
                                 recursive=True)):
        write("pattern_file_fuzz", os.path.basename(path), open(path, "rb").read())
        write("lossless_read_fuzz", os.path.basename(path), b"\0" + open(path, "rb").read())
    for path in sorted(glob.glob(os.path.join(PATTERNS, "*.KZS")) +
                       glob.glob(os.path.join(ROOT, "tests", "data", "**", "*.kzs"),
                                 recursive=True) +
                       glob.glob(os.path.join(ROOT, "tests", "data", "**", "*.KZS"),
                                 recursive=True)):
        write("definition_file_fuzz", os.path.basename(path), open(path, "rb").read())
        write("lossless_read_fuzz", os.path.basename(path), b"\1" + open(path, "rb").read())
    for name, data in READ_CASES:
        target = "definition_file_fuzz" if name.endswith(".KZS") else "pattern_file_fuzz"
        write(target, name, data)
        write("lossless_read_fuzz", name, (b"\1" if name.endswith(".KZS") else b"\0") + data)
    for path in sorted(glob.glob(os.path.join(ROOT, "examples", "drawings", "*.svg")) +
                       glob.glob(os.path.join(ROOT, "tests", "data", "svg", "*.svg"))):
        write("svg_import_fuzz", os.path.basename(path), open(path, "rb").read())
    for name, text in SVG_SEEDS.items():
        write("svg_import_fuzz", name, text.encode())
    for name, text in STYLE_SEEDS.items():
        write("svg_style_fuzz", name, text.encode())
        write("svg_import_fuzz", name.replace(".css", "-style.svg"),
              ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><style>" +
               text.replace("<", "&lt;") + "</style><path class=\"st0 h\" id=\"a\" "
               "d=\"M0 0H5\"/></svg>").encode())


if __name__ == "__main__":
    main()
