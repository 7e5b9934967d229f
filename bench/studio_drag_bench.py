#!/usr/bin/python3
"""Redraws a second while dragging in the studio, in headless Chromium.

Drags a point of a pattern for a few seconds and counts the editor's redraws (each one
an edit answered by the library with the new drawing); then drags a vertex of the
preview's line and counts the previews drawn. Not a test: prints the figures.

Usage: studio_drag_bench.py --tool FILIGRA --patterns EXAMPLES/patterns [--seconds S]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "studio"))
from studio_browser_test import click_entry, make_driver, screen, start_studio  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# Presses the pointer on what lies at (x, y) of an element (pixels), moves it by (dx, dy)
# on every animation frame for the given time, the moves going to the element as a
# captured pointer's do, then lifts it; answers the redraws counted by the element's
# counter and the moves made, a second each.
DRAG_SCRIPT = """
const [id, counter, x, y, dx, dy, seconds, done] = arguments;
const element = document.getElementById(id);
element.scrollIntoView({block: 'center'});
const box = element.getBoundingClientRect();
const target = document.elementFromPoint(box.left + x, box.top + y);
const at = (px, py) => ({clientX: box.left + px, clientY: box.top + py, pointerId: 1,
                         bubbles: true, button: 0, buttons: 1, pointerType: 'mouse'});
const before = Number(element.dataset[counter] || 0);
const began = performance.now();
target.dispatchEvent(new PointerEvent('pointerdown', at(x, y)));
let moves = 0;
const step = () => {
  const t = performance.now() - began;
  if (t >= seconds * 1000) {
    element.dispatchEvent(new PointerEvent('pointerup', at(x, y)));
    setTimeout(() => done([(Number(element.dataset[counter] || 0) - before) / (t / 1000),
                           moves / (t / 1000)]), 300);
    return;
  }
  moves += 1;
  const k = moves % 40 < 20 ? moves % 20 : 20 - moves % 20;
  element.dispatchEvent(new PointerEvent('pointermove', at(x + k * dx, y + k * dy)));
  requestAnimationFrame(step);
};
requestAnimationFrame(step);
"""


def drag_rate(driver, element_id, counter, x, y, dx, dy, seconds):
    driver.set_script_timeout(seconds + 30)
    return driver.execute_async_script(DRAG_SCRIPT, element_id, counter, x, y, dx, dy, seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    parser.add_argument("--seconds", type=float, default=3.0)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="studio-drag-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    process, url = start_studio(args.tool, folder)
    driver = make_driver()
    try:
        driver.get(url)
        wait = WebDriverWait(driver, 20)
        wait.until(lambda d: d.find_elements("css selector", '#pattern-list li[data-name="zigzag.KSP"]'))
        click_entry(driver, '#pattern-list li[data-name="zigzag.KSP"]')
        wait.until(lambda d: d.find_element("id", "pattern-name").text == "zigzag.KSP")
        svg = driver.find_element("id", "pattern-svg")
        ActionChains(driver).move_to_element_with_offset(svg, *screen(50, 50)).click().perform()
        wait.until(lambda d: d.find_element("id", "shape-index").text == "1")
        x, y = (v + 240 for v in screen(25, 5))
        # 4 pixels a frame: a whole pattern unit at the editor's scale, so every move is an edit.
        redraws, moves = drag_rate(driver, "pattern-svg", "redraws", x, y, 4, 4, args.seconds)
        print(f"pattern editor: {redraws:.1f} redraws/s while dragging a point "
              f"({moves:.0f} pointer moves/s)")

        click_entry(driver, '#definition-list li[data-name="zigzag.KZS"]')
        preview = driver.find_element("id", "preview-svg")
        wait.until(lambda d: int(preview.get_attribute("data-previews") or 0) > 0)
        # The preview's first vertex is at (40, 150).
        previews, moves = drag_rate(driver, "preview-svg", "previews", 40, 150, 3, 1, args.seconds)
        print(f"preview: {previews:.1f} previews/s while dragging a vertex "
              f"({moves:.0f} pointer moves/s)")
    finally:
        driver.quit()
        process.terminate()
        process.wait(timeout=20)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
