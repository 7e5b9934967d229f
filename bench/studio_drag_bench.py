#!/usr/bin/python3
"""How long the studio's page takes to follow the pointer, in headless Chromium.

Two figures, each printed on a line of its own:

  pointer to redraw: median X ms, p95 Y ms
      A point of a pattern of 16 shapes is dragged with real mouse input (the browser's
      input pipeline, through the DevTools protocol), a move every 8 ms for a few seconds.
      For every move: from the move's event time to the frame after the first redraw that
      shows it (or a later move) done, the library's drawing in place. With --along N, a
      definition drawing that pattern is open meanwhile, its preview along a line of N
      vertices (the workspace as a designer has it).
  preview 10000 vertices: X ms
      A preview along a line of 10 000 vertices: from the request to the frame after the
      drawing is on the page (median of a few).

Then the phases of the drag's requests, from the page's Resource Timing and its own
clock: queued (from the move to the request sent), the request's wait for its answer's
first byte, the answer's transfer, reading it, drawing it, and waiting for the frame.

Not a test: it prints figures and checks nothing.

Usage: /usr/bin/python3 studio_drag_bench.py --tool FILIGRA --patterns EXAMPLES/patterns
       [--seconds S]
(/usr/bin/python3 is the Python that has Debian's python3-selenium.)
"""

import argparse
import os
import shutil
import random
import statistics
import sys
import tempfile
import time

# Selenium comes with Debian's python3-selenium, which belongs to /usr/bin/python3; the
# python3 first on the PATH may be another one. Run again with that one, or say so.
DEBIAN_PYTHON = "/usr/bin/python3"
try:
    import selenium  # noqa: F401
except ImportError:
    if os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON) and \
            os.access(DEBIAN_PYTHON, os.X_OK):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, os.path.abspath(__file__), *sys.argv[1:]])
    sys.stderr.write(f"studio_drag_bench.py: needs Selenium (Debian's python3-selenium, "
                     f"scripts/install-deps.sh installs it); run it with {DEBIAN_PYTHON}\n")
    sys.exit(2)

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "studio"))
from studio_browser_test import click_entry, make_driver, screen, start_studio  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# 16 shapes: eight lines and eight Béziers of two pieces across the unit. The first line
# runs from (10, 20) to (90, 20); its first point is dragged.
SIXTEEN = "".join(
    [f"<LINE>[3][WIDTH=4][NP=2][XYLIST=10,{20 + 8 * i},90,{20 + 8 * i}]\r\n" for i in range(8)]
    + [f"<BEZIER>[3][WIDTH=3][NP=7][XYLIST=0,{30 + 5 * i},18,{10 + 5 * i},32,{10 + 5 * i},"
       f"50,{30 + 5 * i},68,{50 + 5 * i},82,{50 + 5 * i},100,{30 + 5 * i}]\r\n" for i in range(8)])

# Watches the page: every pointer move's time, every redraw of the drag with the newest
# move it shows, the frame after it, and every request's Resource Timing.
WATCH_SCRIPT = """
const [id] = arguments;
const svg = document.getElementById(id);
performance.setResourceTimingBufferSize(100000);
performance.clearResourceTimings();
const watch = window.__watch = {moves: [], redraws: [], sent: [], read: []};
svg.addEventListener('pointermove', (e) => { if (e.buttons) watch.moves.push(e.timeStamp); }, true);
const afterFrame = (record) => requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { record.painted = performance.now(); };
  channel.port2.postMessage(0);
});
new MutationObserver(() => {
  const record = {covers: Number(svg.dataset.drawnMove), drawn: performance.now()};
  watch.redraws.push(record);
  afterFrame(record);
}).observe(svg, {attributes: true, attributeFilter: ['data-drawn-move']});
if (!window.__fetch) {
  window.__fetch = window.fetch;
  window.fetch = (url, options) => {
    const record = {url: String(url), called: performance.now()};
    watch.sent.push(record);
    return window.__fetch(url, options).then((response) => {
      record.headers = performance.now();
      return response;
    });
  };
  const json = Response.prototype.json;
  Response.prototype.json = function () {
    const began = performance.now();
    return json.call(this).then((value) => {
      window.__watch.read.push({url: this.url, began, ended: performance.now()});
      return value;
    });
  };
}
"""

RESULTS_SCRIPT = """
const watch = window.__watch;
const timing = performance.getEntriesByType('resource').map((e) => ({
  name: e.name, start: e.startTime, requestStart: e.requestStart, responseStart: e.responseStart,
  responseEnd: e.responseEnd, size: e.encodedBodySize, connect: e.connectEnd - e.connectStart}));
return {moves: watch.moves, redraws: watch.redraws, sent: watch.sent, read: watch.read, timing};
"""

PREVIEW_SCRIPT = """
const [count, done] = arguments;
const svg = document.getElementById('preview-svg');
const vertices = [];
for (let i = 0; i < count; ++i) vertices.push([20 + (i % 100) * 6, 20 + Math.floor(i / 100) * 2]);
const before = Number(svg.dataset.previews || 0);
const began = performance.now();
import("/web/definition_editor.js").then((m) => m.previewAlong(vertices));
const wait = () => {
  if (Number(svg.dataset.previews || 0) > before) {
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done({ms: performance.now() - began,
                                            lines: Number(svg.dataset.lines || 0)});
      channel.port2.postMessage(0);
    });
  } else {
    setTimeout(wait, 1);
  }
};
wait();
"""


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def mouse(driver, kind, x, y, buttons):
    driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
        "type": kind, "x": x, "y": y, "button": "left", "buttons": buttons, "clickCount": 1})


def drag(driver, element_id, x, y, dx, dy, seconds, interval):
    """Drags from (x, y) of the element (pixels), moving by (dx, dy) at every move along a
    triangle wave of 20 moves, one move every `interval` seconds."""
    box = driver.execute_script(
        "const e = document.getElementById(arguments[0]); e.scrollIntoView({block: 'center'});"
        "const b = e.getBoundingClientRect(); return [b.left, b.top];", element_id)
    left, top = box
    mouse(driver, "mouseMoved", left + x, top + y, 0)
    mouse(driver, "mousePressed", left + x, top + y, 1)
    began = time.monotonic()
    moves = 0
    while time.monotonic() - began < seconds:
        moves += 1
        k = moves % 20 if moves % 40 < 20 else 20 - moves % 20
        mouse(driver, "mouseMoved", left + x + k * dx, top + y + k * dy, 1)
        # A mouse's moves come at any moment of the screen's frame.
        time.sleep(random.uniform(0, interval))
    time.sleep(0.3)
    mouse(driver, "mouseReleased", left + x, top + y, 0)
    time.sleep(0.3)
    return moves


def latencies(results):
    """Each move's time to the frame after the first redraw that shows it or a later one."""
    moves = sorted(results["moves"])
    redraws = [r for r in results["redraws"] if "painted" in r]
    out = []
    i = 0
    for redraw in redraws:
        while i < len(moves) and moves[i] <= redraw["covers"] + 1e-6:
            out.append(redraw["painted"] - moves[i])
            i += 1
    return out, len(moves) - i


def phases(results):
    """The drag's edit requests, phase by phase (medians, ms)."""
    timing = {}
    for entry in results["timing"]:
        if entry["name"].endswith("/api/pattern/edit"):
            timing.setdefault(round(entry["start"], 1), entry)
    sent = [s for s in results["sent"] if s["url"].endswith("/api/pattern/edit")]
    read = [r for r in results["read"] if r["url"].endswith("/api/pattern/edit")]
    rows = {"to the server and its answer's first byte": [], "the answer's transfer": [],
            "reading the JSON": [], "drawing it": [], "to the frame after": [], "whole request": []}
    sizes = []
    entries = sorted(timing.values(), key=lambda e: e["start"])
    for entry in entries:
        rows["to the server and its answer's first byte"].append(entry["responseStart"] - entry["requestStart"])
        rows["the answer's transfer"].append(entry["responseEnd"] - entry["responseStart"])
        rows["whole request"].append(entry["responseEnd"] - entry["start"])
        sizes.append(entry["size"])
    for r in read:
        rows["reading the JSON"].append(r["ended"] - r["began"])
    redraws = [r for r in results["redraws"] if "painted" in r]
    for redraw in redraws:
        ended = max((r["ended"] for r in read if r["ended"] <= redraw["drawn"]), default=None)
        if ended is not None:
            rows["drawing it"].append(redraw["drawn"] - ended)
        rows["to the frame after"].append(redraw["painted"] - redraw["drawn"])
    moves = sorted(results["moves"])
    queued = []
    for s in sent:
        before = [m for m in moves if m <= s["called"]]
        if before:
            queued.append(s["called"] - before[-1])
    rows["queued (newest move to the request)"] = queued
    return rows, sizes, len(sent)


def main():
    parser = argparse.ArgumentParser(
        description="How long the studio's page takes to follow the pointer and to draw a "
                    "long preview, in headless Chromium. Prints figures; checks nothing. "
                    f"Needs Selenium, which Debian's python3-selenium gives {DEBIAN_PYTHON}: "
                    f"run it with {DEBIAN_PYTHON} (started with another python3, it runs "
                    "itself again with that one).",
        formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("--tool", required=True, help="the filigra tool to serve the studio")
    parser.add_argument("--patterns", required=True,
                        help="the folder of patterns to serve (examples/patterns)")
    parser.add_argument("--seconds", type=float, default=4.0, help="how long the drag lasts")
    parser.add_argument("--interval", type=float, default=0.017,
                        help="the most seconds between moves, at random")
    parser.add_argument("--previews", type=int, default=7,
                        help="long previews drawn, of which the median is told")
    parser.add_argument("--along", type=int, default=0,
                        help="with N > 0, a definition of the dragged pattern is open during the "
                             "drag, previewed along a line of N vertices")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="studio-drag-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    with open(os.path.join(folder, "sixteen.KSP"), "w", newline="") as f:
        f.write(SIXTEEN)
    with open(os.path.join(folder, "sixteen.KZS"), "w", newline="") as f:
        f.write("".join(f'{k}="patterns/sixteen.KSP"\r\n' for k in ("START", "MIDDLE", "END")) + "HABA=200\r\n")
    process, url = start_studio(args.tool, folder)
    driver = make_driver()
    try:
        driver.get(url)
        wait = WebDriverWait(driver, 20)
        wait.until(lambda d: d.find_elements("css selector", '#pattern-list li[data-name="sixteen.KSP"]'))
        driver.set_script_timeout(60)
        if args.along > 0:
            click_entry(driver, '#definition-list li[data-name="sixteen.KZS"]')
            wait.until(lambda d: int(d.find_element("id", "preview-svg").get_attribute("data-previews") or 0) > 0)
            driver.execute_async_script(PREVIEW_SCRIPT, args.along)
        click_entry(driver, '#pattern-list li[data-name="sixteen.KSP"]')
        wait.until(lambda d: d.find_element("id", "pattern-name").text == "sixteen.KSP")
        svg = driver.find_element("id", "pattern-svg")
        ActionChains(driver).move_to_element_with_offset(svg, *screen(50, 20)).click().perform()
        wait.until(lambda d: d.find_element("id", "shape-index").text == "0")
        x, y = (v + 240 for v in screen(10, 20))
        driver.execute_script(WATCH_SCRIPT, "pattern-svg")
        # 4 pixels a move: a whole pattern unit at the editor's scale, so every move is an edit.
        moves = drag(driver, "pattern-svg", x, y, 4, 4, args.seconds, args.interval)
        results = driver.execute_script(RESULTS_SCRIPT)
        waits, uncovered = latencies(results)
        redraws = len(results["redraws"])
        print(f"pointer to redraw: median {statistics.median(waits):.1f} ms, "
              f"p95 {percentile(waits, 95):.1f} ms")
        print(f"  {moves} moves sent, {len(results['moves'])} seen by the page, {redraws} redraws "
              f"({uncovered} moves after the last redraw)")
        rows, sizes, requests = phases(results)
        print(f"  {requests} edit requests, answers of {statistics.median(sizes) / 1000:.1f} KB (median)")
        for name, values in rows.items():
            if values:
                print(f"  {name}: median {statistics.median(values):.2f} ms, "
                      f"p95 {percentile(values, 95):.2f} ms")

        click_entry(driver, '#definition-list li[data-name="zigzag.KZS"]')
        preview = driver.find_element("id", "preview-svg")
        wait.until(lambda d: int(preview.get_attribute("data-previews") or 0) > 0)
        times = []
        for _ in range(args.previews):
            answer = driver.execute_async_script(PREVIEW_SCRIPT, 10000)
            times.append(answer["ms"])
        print(f"preview 10000 vertices: {statistics.median(times):.1f} ms")
        print(f"  {answer['lines']} lines drawn; fastest {min(times):.1f} ms, slowest {max(times):.1f} ms "
              f"of {len(times)}")
        entries = [e for e in driver.execute_script(RESULTS_SCRIPT)["timing"]
                   if e["name"].endswith("/api/preview")][-len(times):]
        for what, values in (
                ("the request to its answer's first byte",
                 [e["responseStart"] - e["start"] for e in entries]),
                ("the answer's transfer", [e["responseEnd"] - e["responseStart"] for e in entries])):
            print(f"  {what}: median {statistics.median(values):.1f} ms")
        print(f"  answers of {statistics.median(e['size'] for e in entries) / 1000:.0f} KB")
    finally:
        driver.quit()
        process.terminate()
        process.wait(timeout=20)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
