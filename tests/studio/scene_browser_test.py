#!/usr/bin/python3
"""The studio's scenes end to end in headless Chromium, as a new user works with them.

On a temporary copy of the example patterns: make a scene from nothing (one hatch and one
decorative line), drag a vertex of the hatch on the canvas, change an angle in the form and
see the form say what it draws, see a value out of the record's range refused with its
reason, give the line a definition of the folder, save, download the PNG and compare it
byte for byte with `filigra render` of the saved file; then the same scene at a smaller
window.

Usage: scene_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns [--screenshot P]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (WAIT, check, click_found, make_driver, outcome,  # noqa: E402
                             start_studio, stop_studio, text_of, wait_for)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

WINDOWS = [(1400, 1200), (900, 700)]


def set_field(driver, key, value):
    field = driver.find_element("id", "scene-field-" + key)
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", field)
    # Typed over the old value; the form sends it when the field is left.
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(str(value), Keys.TAB)


def hatch_vertices(driver):
    return driver.find_element("id", "scene-vertices").text


def vertex_offset(driver, x, y):
    """A point of the scene's drawing as an offset from the canvas's centre, in pixels."""
    svg = driver.find_element("id", "scene-svg")
    # Through the drawing's transform on the screen: the canvas is shown whole in its box,
    # centred, at the scale that fits.
    px, py, sx = driver.execute_script(
        "const s = arguments[0]; const m = s.getScreenCTM(); const r = s.getBoundingClientRect();"
        "const p = new DOMPoint(arguments[1], arguments[2]).matrixTransform(m);"
        "return [p.x - r.left - r.width / 2, p.y - r.top - r.height / 2, m.a];", svg, x, y)
    return svg, round(px), round(py), sx


def wait_download(folder, name):
    """The downloaded file once Chromium has finished it (its partial file renamed to the
    name, holding bytes), polled to the deadline; None if it never is."""
    path = os.path.join(folder, name)
    for _ in range(WAIT * 10):
        if (os.path.exists(path) and not os.path.exists(path + ".crdownload")
                and os.path.getsize(path) > 0):
            return path
        time.sleep(0.1)
    return None


def make_scene(driver, url, downloads, tool, folder):
    driver.get(url)
    wait_for(driver, lambda d: d.find_element("id", "scene-list").get_attribute("data-loaded"),
             "the page has loaded the folder's scenes")
    name = driver.find_element("id", "new-scene-name")
    name.send_keys("made.json")
    driver.find_element("id", "new-scene").click()
    wait_for(driver, lambda d: text_of(d, "scene-name") == "made.json", "the new scene opens")
    calls = driver.find_elements("css selector", "#scene-calls li")
    check(len(calls) == 2 and "HatchingDraw" in calls[0].text and "KazariSenDraw" in calls[1].text,
          "the new scene holds a hatch and a decorative line, in drawing order")
    wait_for(driver, lambda d: int(d.find_element("id", "scene-svg").get_attribute("data-lines")) > 0,
             "the scene is drawn by the library")
    check("(40, 30)" in hatch_vertices(driver), "the hatch is selected, its first vertex (40, 30)")

    # Drag the hatch's first vertex from (40, 30) by (20, 20), in steps (snapped to 10).
    svg, x, y, scale = vertex_offset(driver, 40, 30)
    draws = int(svg.get_attribute("data-draws"))
    chain = ActionChains(driver).move_to_element_with_offset(svg, x, y).click_and_hold()
    for step in range(1, 5):
        chain.move_to_element_with_offset(svg, x + round(step * 5 * scale), y + round(step * 5 * scale))
    chain.release().perform()
    wait_for(driver, lambda d: "(60, 50)" in hatch_vertices(d),
             "dragging moves the hatch's vertex to (60, 50)")
    check(int(driver.find_element("id", "scene-svg").get_attribute("data-draws")) > draws + 1,
          "the scene is redrawn while dragging")

    # A vertex typed in the form's table: the hatch's third vertex to y 200.
    cell = driver.find_elements("css selector", "#scene-vertex-table tbody tr")[2].find_elements(
        "css selector", "input")[1]
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", cell)
    cell.send_keys(Keys.CONTROL, "a")
    cell.send_keys("200", Keys.TAB)
    wait_for(driver, lambda d: "(240, 200)" in hatch_vertices(d),
             "a vertex typed in the form moves it to (240, 200)")

    # An angle changed in the form, with what it draws said beside it.
    set_field(driver, "angle1", 30)
    wait_for(driver, lambda d: "30.0 degrees" in text_of(d, "scene-effect-angle1"),
             "angle1 30: the form says the lines lie at 30 degrees")
    set_field(driver, "angle2", 120)
    wait_for(driver, lambda d: "30.0 degrees" in text_of(d, "scene-effect-angle2"),
             "angle2 120: the form says the second set lies at 30 degrees too (parallel)")
    set_field(driver, "angle2", 30)
    wait_for(driver, lambda d: "120.0 degrees" in text_of(d, "scene-effect-angle2"),
             "angle2 30: at right angles to the first set")

    # A value out of the record's range: refused, with the reason, and nothing changes.
    set_field(driver, "style1", 6)
    wait_for(driver, lambda d: any("style1 must lie from 0 to 5" in e.text for e in
                                   d.find_elements("css selector", "#scene-form .refusal")),
             "style1 6 is refused with the reason")
    wait_for(driver, lambda d: d.find_element("id", "scene-field-style1").get_attribute("value") == "1",
             "the refused style leaves style1 at 1")

    # The line: a definition of the folder.
    click_found(driver, lambda d: d.find_elements("css selector", "#scene-calls li")[1],
                "the line in the list of calls")
    wait_for(driver, lambda d: d.find_elements("id", "scene-field-definitionName"),
             "selecting the line shows its record")
    field = driver.find_element("id", "scene-field-definitionName")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("wave.KZS", Keys.TAB)
    wait_for(driver, lambda d: "returns 1" in d.find_elements("css selector", "#scene-calls li")[1].text,
             "with wave.KZS the line returns 1")

    driver.find_element("id", "scene-save").click()
    saved = os.path.join(folder, "made.json")
    wait_for(driver, lambda d: os.path.exists(saved) and "modified" not in text_of(d, "scene-flags"),
             "the scene is saved")
    scene = json.load(open(saved))
    record = scene["calls"][0]["record"]
    check(record["vertices"][0] == [60, 50] and record["vertices"][2] == [240, 200] and
          record["angle1"] == 30 and record["angle2"] == 30,
          "the saved file holds the dragged vertex and the angles")

    wait_for(driver, lambda d: d.find_element("id", "scene-png").is_enabled(),
             "the PNG download is offered for the saved scene")
    driver.find_element("id", "scene-png").click()
    downloaded = wait_download(downloads, "made.png")
    check(downloaded is not None, "the page downloads made.png")
    rendered = os.path.join(tempfile.mkdtemp(prefix="scene-render-"), "made.png")
    run = subprocess.run([tool, "render", saved, "-o", rendered], capture_output=True)
    check(run.returncode == 0, "filigra render draws the saved scene")
    if downloaded:
        check(open(downloaded, "rb").read() == open(rendered, "rb").read(),
              "the page's PNG is filigra render's, byte for byte")

    driver.find_element("id", "scene-trace").click()
    wait_for(driver, lambda d: any("return KazariSenDraw 1" in li.text for li in
                                   d.find_elements("css selector", "#scene-messages li")),
             "the trace of the saved scene is shown")

    # Reordered: the hatch drawn after the line; a preset on the hatch; undone.
    click_found(driver, lambda d: d.find_elements("css selector", "#scene-calls li")[0]
                .find_elements("css selector", "button")[1], "the hatch's move-down button")
    wait_for(driver, lambda d: "KazariSenDraw" in d.find_elements("css selector", "#scene-calls li")[0].text,
             "moving the hatch down draws the line first")
    wait_for(driver, lambda d: d.find_element("id", "scene-call-title").text == "Call 2: HatchingDraw",
             "the moved hatch stays selected")
    preset = driver.find_element("id", "scene-preset")
    driver.execute_script("arguments[0].value = 'dashed'", preset)
    driver.find_element("id", "scene-preset-apply").click()
    wait_for(driver, lambda d: d.find_element("id", "scene-field-style1").get_attribute("value") == "3",
             "the dashed preset gives the hatch style 3")
    driver.find_element("id", "scene-undo").click()
    wait_for(driver, lambda d: d.find_element("id", "scene-field-style1").get_attribute("value") == "1",
             "undo takes the preset back")

    # Snapping: a vertex dropped near another call's vertex lands on it, not on the grid
    # (a step of 7 would put (202, 218) at (203, 217)); Shift holds snapping off.
    step_field = driver.find_element("id", "scene-snap")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", step_field)
    step_field.send_keys(Keys.CONTROL, "a")
    step_field.send_keys("7", Keys.TAB)
    svg, x, y, scale = vertex_offset(driver, 60, 50)
    _, tx, ty, _ = vertex_offset(driver, 202, 218)
    ActionChains(driver).move_to_element_with_offset(svg, x, y).click_and_hold() \
        .move_to_element_with_offset(svg, (x + tx) // 2, (y + ty) // 2) \
        .move_to_element_with_offset(svg, tx, ty).release().perform()
    wait_for(driver, lambda d: "(200, 220)" in hatch_vertices(d),
             "a vertex dropped near the line's vertex (200, 220) snaps onto it")
    svg, x, y, scale = vertex_offset(driver, 200, 220)
    _, tx, ty, _ = vertex_offset(driver, 100, 100)
    ActionChains(driver).move_to_element_with_offset(svg, x, y).click_and_hold() \
        .key_down(Keys.SHIFT).move_to_element_with_offset(svg, tx + 1, ty + 1) \
        .release().key_up(Keys.SHIFT).perform()
    wait_for(driver, lambda d: "(200, 220)" not in hatch_vertices(d), "the vertex moves again")
    check("(98, 98)" not in hatch_vertices(driver),
          "with Shift the vertex follows the pointer, not the grid's (98, 98)")


def smaller_window(driver, url):
    driver.get(url)
    wait_for(driver, lambda d: d.find_elements("css selector", '#scene-list li[data-name="made.json"]'),
             "the catalogue lists made.json with its thumbnail")
    entry = driver.find_element("css selector", '#scene-list li[data-name="made.json"]')
    check(len(entry.find_elements("css selector", "svg path")) > 0, "the thumbnail is drawn")
    driver.execute_script("arguments[0].scrollIntoView()", entry)
    entry.click()
    wait_for(driver, lambda d: text_of(d, "scene-name") == "made.json", "made.json opens")
    svg = driver.find_element("id", "scene-svg")
    width = driver.execute_script("return arguments[0].getBoundingClientRect().width", svg)
    inner = driver.execute_script("return window.innerWidth")
    check(0 < width <= inner, f"the canvas fits the window ({width:.0f} of {inner} pixels)")
    field = driver.find_element("id", "scene-field-angle1")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", field)
    check(field.is_displayed() and field.get_attribute("value") == "30",
          "the form shows angle1 30 at the smaller window")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="scene-browser-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    downloads = os.path.join(work, "downloads")
    os.mkdir(downloads)
    process, url = start_studio(args.tool, folder)
    try:
        for index, size in enumerate(WINDOWS):
            driver = make_driver(size, downloads=downloads)
            try:
                if index == 0:
                    make_scene(driver, url, downloads, args.tool, folder)
                    if args.screenshot:
                        driver.save_screenshot(args.screenshot)
                else:
                    smaller_window(driver, url)
                for entry in driver.get_log("browser"):
                    # The refusals the test asks for are answers of 422.
                    if entry["level"] == "SEVERE" and "status of 422" not in entry["message"]:
                        check(False, "the page logs no error: " + entry["message"])
            finally:
                driver.quit()
    finally:
        stop_studio(process)
        shutil.rmtree(work, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
