#!/usr/bin/python3
"""Several programs drawing with the same files at once, against each with files of its own.

One round starts PROGRAMS `filigra trace` processes together and waits for the last. In a
"shared" round they all trace one scene, whose decorative lines read one definition and its
three patterns; in a "copies" round each traces its own copy of the scene with its own copy
of the files. Each scene makes CALLS short decorative lines, so that every process opens the
files 4 x CALLS times and the opens of the processes overlap throughout. The rounds
alternate (shared, copies, shared, ...), so that a slow spell of a busy machine falls on
both. Printed: the median, minimum and maximum wall time of a round of each kind, the ratio
shared / copies of the medians, and the runs whose exit code or trace differed from the
trace of the scene drawn alone (a definition or pattern that could not be opened draws red
crosses and ends with exit code 1).

Not a test: it prints figures and checks nothing.

Usage: parallel_trace_bench.py --tool FILIGRA --patterns EXAMPLES/patterns
           [--programs 6] [--calls 2000] [--rounds 10]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FILES = ["wave.KZS", "wave-start.KSP", "wave.KSP", "wave-end.KSP"]


def make_scene(folder, patterns, calls):
    """A scene of `calls` short lines of wave.KZS in `folder`, with its files beside it."""
    os.makedirs(os.path.join(folder, "patterns"))
    for name in FILES:
        shutil.copy(os.path.join(patterns, name), os.path.join(folder, "patterns", name))
    records = []
    for i in range(calls):
        y = 40 + (i % 50) * 12
        records.append({"call": "KazariSenDraw",
                        "record": {"folder": "patterns/", "definitionMode": 2,
                                   "definitionName": "wave.KZS",
                                   "vertices": [[20, y], [120, y - 8], [220, y + 4]],
                                   "patternLengthBase": 60, "bandWidthBase": 24}})
    scene = os.path.join(folder, "scene.json")
    with open(scene, "w") as f:
        json.dump({"calls": records}, f)
    return scene


def round_of(tool, scenes, outputs):
    """Wall seconds from starting one trace of each scene to the end of the last."""
    started = time.perf_counter()
    running = []
    for scene, output in zip(scenes, outputs):
        out = open(output, "wb")
        running.append((subprocess.Popen([tool, "trace", scene], stdout=out,
                                         stderr=subprocess.DEVNULL), out))
    codes = []
    for process, out in running:
        codes.append(process.wait())
        out.close()
    return time.perf_counter() - started, codes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    parser.add_argument("--programs", type=int, default=6)
    parser.add_argument("--calls", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=10)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="filigra-parallel-")
    try:
        shared = make_scene(os.path.join(work, "shared"), args.patterns, args.calls)
        copies = [make_scene(os.path.join(work, "copy%d" % i), args.patterns, args.calls)
                  for i in range(args.programs)]
        alone = os.path.join(work, "alone.trace")
        _, codes = round_of(args.tool, [shared], [alone])
        if codes != [0]:
            sys.exit("the scene does not trace alone (exit code %d)" % codes[0])
        with open(alone, "rb") as f:
            expected = f.read()
        outputs = [os.path.join(work, "out%d.trace" % i) for i in range(args.programs)]
        times = {"shared": [], "copies": []}
        differing = {"shared": 0, "copies": 0}
        round_of(args.tool, copies, outputs)  # a warm-up of the files and the tool
        for _ in range(args.rounds):
            for kind, scenes in (("shared", [shared] * args.programs), ("copies", copies)):
                seconds, codes = round_of(args.tool, scenes, outputs)
                times[kind].append(seconds)
                for code, output in zip(codes, outputs):
                    with open(output, "rb") as f:
                        if code != 0 or f.read() != expected:
                            differing[kind] += 1
        runs = args.rounds * args.programs
        print("%d parallel `filigra trace`, %d short lines each, %d rounds a kind:"
              % (args.programs, args.calls, args.rounds))
        for kind in ("shared", "copies"):
            t = times[kind]
            print("  %-7s median %7.1f ms  (min %.1f, max %.1f)  runs unlike the scene alone: "
                  "%d of %d" % (kind, 1000 * statistics.median(t), 1000 * min(t), 1000 * max(t),
                               differing[kind], runs))
        ratio = statistics.median(times["shared"]) / statistics.median(times["copies"])
        pairs = sorted(a / b for a, b in zip(times["shared"], times["copies"]))
        print("  shared / copies: %.3f x (round by round: min %.3f, median %.3f, max %.3f)"
              % (ratio, pairs[0], statistics.median(pairs), pairs[-1]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
