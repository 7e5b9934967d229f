#!/usr/bin/env python3
"""Headline ratios of one benchmark run.

Reads the JSON that filigra_bench wrote (--benchmark_out_format=json) and prints each
headline ratio with its target. Every ratio is formed from figures of that one run. With
repetitions the median of each benchmark is used. Exit status 1 when a target is missed.

    report.py RESULTS.json [--fresh-memory FRESH.json] [--markdown]

FRESH.json, when given, is a run of the decorative-line library benchmarks with every
large heap block freshly mapped at each call; its growth per tenfold is printed beside
the judged one, to tell the cost of fresh memory from the library's own.
"""
import json
import sys
from collections import defaultdict

USAGE = "usage: report.py RESULTS.json [--fresh-memory FRESH.json] [--markdown]"
if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
    print(USAGE + "\n\n" + __doc__.strip())
    sys.exit(0)

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

# Targets.
OWN_COST_SHARE = 0.10   # library's own cost / Cairo drawing the same calls
SHORT_LINE_FILES = 1.5  # short decorative line / opening, reading, closing its four files
DECADE_GROWTH = 10.5    # time at 10 x the vertices / time at the vertices (minimum of the runs)
PEAK_OVER_ARRAY = 1.2   # peak heap less the call's fixed part / the path array
PEER_RATIO = 0.6        # library / the peer bending the same pattern with lib2geom
LIMIT_RATIO = 1.6       # library / the hand-written limit

# The decorative line is held to the Cairo share from this many vertices on: below it the
# call is its four files, which the short-line ratio covers.
SHARE_FROM_VERTICES = 1000
SCALING_SIZES = [1000, 10000, 100000, 1000000]
PEER_SIZES = [1000, 10000, 100000, 1000000]
# The peer and limit ratios are judged on these sizes, each from the fastest run of each side.
PEER_JUDGED_SIZES = [1000, 10000, 100000]
COMPOSE_SIZES = [10, 1000, 10000]
SHORT_LINE = "kazarisen/library/straight/line/10"


def base_name(entry):
    """The benchmark's own name, without the suffixes the harness adds."""
    name = entry.get("run_name", entry["name"])
    parts = [p for p in name.split("/") if p not in ("real_time",)
             and not p.startswith("iterations:") and not p.startswith("repeats:")]
    return "/".join(parts)


def load(path):
    with open(path) as f:
        data = json.load(f)
    medians = {}
    runs = defaultdict(list)
    for entry in data["benchmarks"]:
        if entry.get("error_occurred"):
            raise SystemExit("benchmark %s failed: %s" % (entry["name"], entry.get("error_message")))
        name = base_name(entry)
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[name] = entry
        else:
            runs[name].append(entry)
    results = {}
    for name, entries in runs.items():
        chosen = dict(medians.get(name, entries[len(entries) // 2]))
        # The fastest run, in the median's unit: what a noisy spell cannot raise.
        chosen["min_real_time"] = min(e["real_time"] for e in entries)
        chosen["runs"] = len(entries)
        results[name] = chosen
    return data.get("context", {}), results


def seconds(results, name):
    entry = results.get(name)
    if entry is None:
        return None
    return entry["real_time"] * UNIT_SECONDS[entry.get("time_unit", "ns")]


def min_seconds(results, name):
    entry = results.get(name)
    if entry is None:
        return None
    return entry["min_real_time"] * UNIT_SECONDS[entry.get("time_unit", "ns")]


def fmt_time(s):
    if s is None:
        return "-"
    for unit, factor in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if abs(s) >= factor:
            return "%.3g %s" % (s / factor, unit)
    return "%.3g ns" % (s / 1e-9)


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    markdown = "--markdown" in argv[2:]
    context, results = load(argv[1])
    fresh = None
    if "--fresh-memory" in argv[2:]:
        fresh = load(argv[argv.index("--fresh-memory") + 1])[1]
    rows = []       # (headline, figure, target, ok, detail)
    details = []    # lines of the tables behind the headlines

    def check(headline, value, target, text, detail):
        ok = value is not None and value <= target
        rows.append((headline, text, target, ok, detail))

    # 1. The library's own cost against Cairo drawing the same calls.
    share_cases = defaultdict(list)
    details.append("library's own cost (into the store-only sink, less the replay) / Cairo:")
    def order(name):
        return [int(p) if p.isdigit() else p for p in name.split("/")]

    for name in sorted(results, key=order):
        parts = name.split("/")
        if parts[0] == "hatch" and parts[1] == "cairo":
            key = ("hatch", "hatch spacing %s" % parts[2])
            rest = parts[2]
            lib, rep, cairo = ("hatch/%s/%s" % (m, rest) for m in ("library", "replay", "cairo"))
        elif parts[0] == "kazarisen" and parts[1] == "cairo":
            shape, kind, n = parts[2], parts[3], int(parts[4])
            group = "kazarisen " + kind if n >= SHARE_FROM_VERTICES else "files"
            key = (group, "%s %s %d vertices" % (shape, kind, n))
            rest = "/".join(parts[2:])
            lib, rep, cairo = ("kazarisen/%s/%s" % (m, rest) for m in ("library", "replay", "cairo"))
        else:
            continue
        t_lib, t_rep, t_cairo = seconds(results, lib), seconds(results, rep), seconds(results, cairo)
        if None in (t_lib, t_rep, t_cairo):
            continue
        own = t_lib - t_rep
        share = own / t_cairo
        share_cases[key[0]].append((share, key[1]))
        details.append("  %-36s library %9s  replay %9s  own %9s  cairo %9s  share %6.2f%%%s"
                       % (key[1], fmt_time(t_lib), fmt_time(t_rep), fmt_time(own),
                          fmt_time(t_cairo), 100.0 * share,
                          "  (its four files; not judged)" if key[0] == "files" else ""))
    for group in ("kazarisen line", "kazarisen bezier", "hatch"):
        cases = share_cases.get(group)
        if not cases:
            rows.append(("own cost / Cairo, " + group, "not measured", OWN_COST_SHARE, False, ""))
            continue
        worst = max(cases)
        check("own cost / Cairo, " + group + " (worst case)", worst[0], OWN_COST_SHARE,
              "%.2f%%" % (100.0 * worst[0]), worst[1])

    # 2. A short decorative line against its four files.
    t_short = seconds(results, SHORT_LINE)
    t_files = seconds(results, "files/four_small/line")
    t_platform = seconds(results, "files/four_small_platform/line")
    if t_short is not None and t_files is not None:
        ratio = t_short / t_files
        check("short line (10 vertices, 5 units) / four-file floor", ratio, SHORT_LINE_FILES,
              "%.2f x" % ratio, "%s against %s" % (fmt_time(t_short), fmt_time(t_files)))
        details.append("short line %s; four files: plain system calls %s, through the "
                       "library's platform layer %s"
                       % (fmt_time(t_short), fmt_time(t_files), fmt_time(t_platform)))
    else:
        rows.append(("short line / four-file floor", "not measured", SHORT_LINE_FILES, False, ""))

    # 3. No hidden quadratic cost: each tenfold of vertices at most 10.5 x the time, judged
    # on the fastest of the runs at each size so that one slow run cannot decide it.
    worst = None
    details.append("decorative line into the store-only sink, by vertices (fastest of the runs):")
    for shape in ("straight", "zigzag"):
        for kind in ("line", "bezier"):
            names = ["kazarisen/library/%s/%s/%d" % (shape, kind, n) for n in SCALING_SIZES]
            times = [min_seconds(results, name) for name in names]
            if None in times:
                continue
            runs = min(results[name]["runs"] for name in names)
            growth = [b / a for a, b in zip(times, times[1:])]
            details.append("  %-16s %s   growth per tenfold %s   (%d runs a size)"
                           % (shape + " " + kind, "  ".join(fmt_time(t) for t in times),
                              "  ".join("%.2f" % g for g in growth), runs))
            for g, n in zip(growth, SCALING_SIZES):
                case = "%s %s %d -> %d" % (shape, kind, n, 10 * n)
                if worst is None or g > worst[0]:
                    worst = (g, case, runs)
    if fresh is not None:
        details.append("the same with every block above 512 KiB freshly mapped at each call:")
        for shape in ("straight", "zigzag"):
            times = [min_seconds(fresh, "kazarisen/library/%s/line/%d" % (shape, n))
                     for n in SCALING_SIZES]
            if None in times:
                continue
            growth = [b / a for a, b in zip(times, times[1:])]
            details.append("  %-16s %s   growth per tenfold %s"
                           % (shape + " line", "  ".join(fmt_time(t) for t in times),
                              "  ".join("%.2f" % g for g in growth)))
    if worst is None:
        rows.append(("time at 10 x vertices", "not measured", DECADE_GROWTH, False, ""))
    else:
        check("time at 10 x vertices, 1 000 to 1 000 000 (worst tenfold, fastest runs)",
              worst[0], DECADE_GROWTH, "%.2f x" % worst[0],
              "%s, fastest of %d runs" % (worst[1], worst[2]))

    # 4. The library against the peer (lib2geom on the path's arc-length skeleton) and the
    # hand-written limit, doing the same work into the same sink.
    worst_peer = None
    worst_limit = None
    mismatched = []
    details.append("decorative line, fastest runs: library against the peer (lib2geom on the arc-length "
                   "skeleton) and the limit (by hand), same sink:")
    for shape in ("straight", "zigzag"):
        for kind in ("line", "bezier"):
            for n in [10] + PEER_SIZES:
                case = "%s/%s/%d" % (shape, kind, n)
                lib = results.get("kazarisen/library/" + case)
                peer = results.get("kazarisen/peer/" + case)
                limit = results.get("kazarisen/limit/" + case)
                if lib is None or peer is None or limit is None:
                    continue
                t_lib = min_seconds(results, "kazarisen/library/" + case)
                t_peer = min_seconds(results, "kazarisen/peer/" + case)
                t_limit = min_seconds(results, "kazarisen/limit/" + case)
                details.append("  %-30s library %9s  peer %9s  limit %9s  library / peer %6.3f  "
                               "/ limit %6.3f   segments %d / %d / %d%s"
                               % ("%s %s %d vertices" % (shape, kind, n), fmt_time(t_lib),
                                  fmt_time(t_peer), fmt_time(t_limit), t_lib / t_peer,
                                  t_lib / t_limit, lib.get("lines", 0), peer.get("lines", 0),
                                  limit.get("lines", 0),
                                  "  (not judged)" if n not in PEER_JUDGED_SIZES
                                  else ""))
                joints = results.get("kazarisen/limit_joints/" + case)
                if joints is not None:
                    t_joints = min_seconds(results, "kazarisen/limit_joints/" + case)
                    details.append("  %-30s limit mitring the joints as the library %9s  "
                                   "library / it %6.3f   lines unlike the library's %d"
                                   % ("", fmt_time(t_joints), t_lib / t_joints,
                                      joints.get("lines_unlike_library", 0)))
                if peer.get("lines") != limit.get("lines"):
                    mismatched.append(case)
                if n not in PEER_JUDGED_SIZES:
                    continue
                label = "%s %s %d vertices" % (shape, kind, n)
                if worst_peer is None or t_lib / t_peer > worst_peer[0]:
                    worst_peer = (t_lib / t_peer, "%s, %s against %s"
                                  % (label, fmt_time(t_lib), fmt_time(t_peer)))
                if worst_limit is None or t_lib / t_limit > worst_limit[0]:
                    worst_limit = (t_lib / t_limit, "%s, %s against %s"
                                   % (label, fmt_time(t_lib), fmt_time(t_limit)))
    details.append("lib2geom's composition recipe (arc_length_parametrization, compose), no target:")
    for shape in ("straight", "zigzag"):
        for kind in ("line", "bezier"):
            for n in COMPOSE_SIZES:
                case = "%s/%s/%d" % (shape, kind, n)
                t_lib = seconds(results, "kazarisen/library/" + case)
                t_comp = seconds(results, "kazarisen/peer_compose/" + case)
                if t_lib is None or t_comp is None:
                    continue
                details.append("  %-30s library %9s  composition %9s  library / composition %6.3f"
                               % ("%s %s %d vertices" % (shape, kind, n), fmt_time(t_lib),
                                  fmt_time(t_comp), t_lib / t_comp))
    if mismatched:
        details.append("the peer and the limit drew different segment counts: " +
                       ", ".join(mismatched))
    if worst_peer is None:
        rows.append(("library / peer", "not measured", PEER_RATIO, False, ""))
        rows.append(("library / limit", "not measured", LIMIT_RATIO, False, ""))
    else:
        check("library / peer (lib2geom on the arc-length skeleton), 1 000 to 100 000 vertices, "
              "fastest runs, worst",
              worst_peer[0], PEER_RATIO, "%.3f x" % worst_peer[0], worst_peer[1])
        check("library / limit (hand-written mapper), 1 000 to 100 000 vertices, fastest runs, "
              "worst",
              worst_limit[0], LIMIT_RATIO, "%.3f x" % worst_limit[0], worst_limit[1])
    if mismatched:
        rows.append(("peer and limit draw the same segment counts", "differ in %d cases"
                     % len(mismatched), 0, False, ", ".join(mismatched)))

    # 5. Peak heap at 1 000 000 vertices against the path array.
    worst = None
    details.append("peak heap of one call (path array: vertexCount + 1 PathSegment records):")
    for shape in ("straight", "zigzag"):
        for kind in ("line", "bezier"):
            small = results.get("memory/kazarisen/%s/%s/10" % (shape, kind))
            large = results.get("memory/kazarisen/%s/%s/1000000" % (shape, kind))
            if small is None or large is None:
                continue
            fixed = small["peak_bytes"] - small["path_array_bytes"]
            ratio = (large["peak_bytes"] - fixed) / large["path_array_bytes"]
            details.append("  %-16s peak %d bytes, path array %d bytes, fixed part %d bytes, "
                           "ratio %.4f" % (shape + " " + kind, large["peak_bytes"],
                                           large["path_array_bytes"], fixed, ratio))
            if worst is None or ratio > worst[0]:
                worst = (ratio, "%s %s, fixed part %d bytes" % (shape, kind, fixed))
            # The call after one of the same size, in the arrays kept from it.
            if "reused_peak_bytes" in large and "reused_peak_bytes" in small:
                fixed = small["reused_peak_bytes"] - small["path_array_bytes"]
                ratio = (large["reused_peak_bytes"] - fixed) / large["path_array_bytes"]
                details.append("  %-16s in kept arrays: peak %d bytes (kept arrays included), "
                               "fixed part %d bytes, ratio %.4f"
                               % ("", large["reused_peak_bytes"], fixed, ratio))
                if ratio > worst[0]:
                    worst = (ratio, "%s %s in kept arrays, fixed part %d bytes"
                             % (shape, kind, fixed))
    if worst is None:
        rows.append(("peak heap / path array", "not measured", PEAK_OVER_ARRAY, False, ""))
    else:
        check("peak heap at 1 000 000 vertices / path array, less the fixed part", worst[0],
              PEAK_OVER_ARRAY, "%.4f x" % worst[0], worst[1])

    # The pattern reader (no target): throughput, against reading the same bytes.
    details.append("pattern reader on a large file:")
    for blocks in (1000, 10000, 100000):
        lib = results.get("pattern_reader/library/%d" % blocks)
        floor = results.get("pattern_reader/floor/%d" % blocks)
        if lib is None or floor is None:
            continue
        details.append("  %6d blocks: %6.1f MB/s, reading the file alone %7.1f MB/s (%.0f x)"
                       % (blocks, lib["bytes_per_second"] / 1e6, floor["bytes_per_second"] / 1e6,
                          floor["bytes_per_second"] / lib["bytes_per_second"]))

    failed = [r for r in rows if not r[3]]
    if markdown:
        print("| figure | measured | target | |")
        print("|---|---|---|---|")
        for headline, text, target, ok, detail in rows:
            print("| %s | %s | %s | %s |" % (headline, text, target_text(headline, target),
                                             "met" if ok else "**missed**"))
        print()
        print("```")
        for line in details:
            print(line)
        print("```")
    else:
        print("machine: %s x %s MHz, load %s" % (context.get("num_cpus", "?"),
                                                  context.get("mhz_per_cpu", "?"),
                                                  context.get("load_avg", "?")))
        print()
        for line in details:
            print(line)
        print()
        print("headline ratios (one run):")
        for headline, text, target, ok, detail in rows:
            print("  %-66s %10s  target %-7s %s%s" % (headline, text, target_text(headline, target),
                                                      "met" if ok else "MISSED",
                                                      "  (" + detail + ")" if detail else ""))
    return 1 if failed else 0


def target_text(headline, target):
    if "Cairo" in headline:
        return "<= %d%%" % round(100 * target)
    return "<= %g x" % target


if __name__ == "__main__":
    sys.exit(main(sys.argv))
