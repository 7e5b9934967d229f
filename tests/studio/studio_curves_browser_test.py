#!/usr/bin/python3
"""Curve editing in the pattern editor, in headless Chromium with real pointer and key
events at 1400x900 and 1024x700: a handle dragged at a symmetric node takes the other one
along mirrored, at a smooth node in line keeping its own length, at a corner not at all
(the pattern's numbers after each, and the drawing's pixels: no kink at the smooth node,
one at the corner); the pen's click and drag make a Bézier with the dragged handles; a
typed turn of 30° and a dragged turn; align and distribute. Each change one undo step.

Usage: studio_curves_browser_test.py --tool FILIGRA
"""

import argparse
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (check, click_entry, folder_of, make_driver, outcome, png_pixels,  # noqa: E402
                             pattern_pixel, pattern_tool, start_studio, status_text, stop_studio,
                             wait_for)
from studio_editor_browser_test import (CTRL, click_at, doc_shapes, keys, points_of,  # noqa: E402
                                        pointer_to, selection, svg, view, wait_shapes, where)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

SIZES = ((1400, 900), (1024, 700))

# A curve of two pieces; its inner node (40, 50) has mirrored handles (30, 30), (50, 70).
CURVE = [[10, 50], [20, 30], [30, 30], [40, 50], [50, 70], [60, 70], [70, 50]]
# Three lines for arranging.
ROWS = [[[10, 10], [30, 10]], [[40, 20], [50, 20]], [[70, 30], [95, 30]]]
FILES = {
    "curve.KSP": "<BEZIER>[3][WIDTH=1][NP=7][XYLIST=" + ",".join(f"{x},{y}" for x, y in CURVE) + "]\r\n",
    "rows.KSP": "".join("<LINE>[3][WIDTH=1][NP=2][XYLIST=" + ",".join(f"{x},{y}" for x, y in line) + "]\r\n"
                        for line in ROWS),
    # Definitions drawing each pattern along a line.
    **{f"{name}.KZS": "".join(f'{k}="patterns/{name}.KSP"\r\n' for k in ("START", "MIDDLE", "END")) + "HABA=200\r\n"
       for name in ("curve", "rows")},
}

# Counts the page's preview requests from now on (the page's fetch, wrapped once).
COUNT_PREVIEWS = """
if (window.__previewCalls === undefined) {
  window.__previewCalls = 0;
  const plain = window.fetch;
  window.fetch = (url, options) => {
    if (String(url).endsWith('/api/preview')) window.__previewCalls += 1;
    return plain(url, options);
  };
}
return window.__previewCalls;"""


def near(a, b, tolerance=0.0015):
    """Two lists of points alike to within tolerance (coordinates are kept to a thousandth)."""
    return len(a) == len(b) and all(abs(p[0] - q[0]) <= tolerance and abs(p[1] - q[1]) <= tolerance
                                    for p, q in zip(a, b))


def wait_points(driver, shape, expected, what):
    if not wait_for(driver, lambda d: near(points_of(d)[shape], expected), what):
        check(False, f"{what}: {points_of(driver)[shape]} ≠ {expected}")


def press_drag(driver, start, end, pressed="drag", steps=6):
    """Presses at a pattern point, moves to another in steps, lets go once the page has
    taken the press as `pressed` (data-pressed) and has sent every step."""
    x0, y0 = where(driver, *start)
    x1, y1 = where(driver, *end)
    press_drag_pixels(driver, (x0, y0), (x1, y1), pressed, steps)


def press_drag_pixels(driver, start, end, pressed, steps=6):
    (x0, y0), (x1, y1) = start, end
    chain = pointer_to(ActionChains(driver), (x0, y0)).click_and_hold()
    chain.perform()
    if pressed:
        wait_for(driver, lambda d: svg(d).get_attribute("data-pressed") == pressed, f"the press is a {pressed}")
    chain = ActionChains(driver)
    for k in range(1, steps + 1):
        pointer_to(chain, (x0 + (x1 - x0) * k // steps, y0 + (y1 - y0) * k // steps))
    chain.release().perform()


def open_file(driver, name):
    if driver.find_element("id", "pattern-name").text:
        keys(driver, Keys.ESCAPE)
    click_entry(driver, f'#pattern-list li[data-name="{name}"]')
    if wait_for(driver, lambda d: d.find_element("id", "dialog").get_attribute("open") is not None
                or d.find_element("id", "pattern-name").text == name, f"{name} opens"):
        if driver.find_element("id", "dialog").get_attribute("open") is not None:
            driver.find_element("id", "dialog-ok").click()   # the changes of the run before given up
    wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == name
             and svg(d).get_attribute("data-drawn-view") == svg(d).get_attribute("data-view"), f"{name} drawn")


def node_kind(driver):
    return driver.find_element("id", "node-kind").text


def tangent_turn(driver, node, tag):
    """The drawing's screenshot: the stroke's middle in the columns left and right of a
    node (pattern point), a straight line fitted to each side; the angle between them in
    degrees (0: no kink)."""
    element = svg(driver)
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    width, height, pixel = png_pixels(element.screenshot_as_png)
    _, (left, top, shown, _) = view(driver)
    # The screenshot's pixels to a CSS pixel; the node's place in the screenshot.
    k = width / shown
    px, py = pattern_pixel(driver, *node)
    nx, ny = (px - left) * k, (py - top) * k
    sides = []
    for direction in (-1, 1):
        xs, ys = [], []
        for offset in range(int(4 * k), int(16 * k)):
            x = round(nx + direction * offset)
            dark = [y for y in range(max(0, round(ny - 30 * k)), min(height, round(ny + 30 * k)))
                    if sum(pixel(x, y)) < 3 * 110]
            if dark:
                xs.append(x)
                ys.append((min(dark) + max(dark)) / 2)
        if len(xs) < 5:
            check(False, f"{tag}: the stroke is seen beside the node ({len(xs)} columns)")
            return 180.0
        mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
        slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
        sides.append(math.degrees(math.atan(slope)))
    return abs(sides[0] - sides[1])


def node_steps(driver, tag):
    open_file(driver, "curve.KSP")
    # A press on the inner node selects the curve and chooses the node: mirrored handles
    # show as a symmetric node.
    click_at(driver, 40, 50)
    wait_for(driver, lambda d: node_kind(d) == "node 3: symmetric", f"{tag}: the node shows as symmetric: "
             + node_kind(driver))
    # Symmetric: the other handle mirrored, length and direction.
    press_drag(driver, (50, 70), (55, 80))
    symmetric = [CURVE[0], CURVE[1], [25, 20], [40, 50], [55, 80], CURVE[5], CURVE[6]]
    wait_points(driver, 0, symmetric, f"{tag}: at a symmetric node the other handle is mirrored")
    # Smooth (Shift+S): in line, the other handle keeps its own length.
    keys(driver, (Keys.SHIFT, "s"))
    wait_for(driver, lambda d: node_kind(d) == "node 3: smooth", f"{tag}: Shift+S makes the node smooth: "
             + node_kind(driver))
    wait_points(driver, 0, symmetric, f"{tag}: handles already in line stay where they are")
    press_drag(driver, (55, 80), (62, 72))
    own = math.hypot(25 - 40, 20 - 50)
    smooth = [CURVE[0], CURVE[1], [40 - own / math.sqrt(2), 50 - own / math.sqrt(2)], [40, 50], [62, 72],
              CURVE[5], CURVE[6]]
    wait_points(driver, 0, smooth, f"{tag}: at a smooth node the other handle stays in line, its length kept")
    keys(driver, Keys.ESCAPE)
    wait_for(driver, lambda d: selection(d) == "", "nothing selected, nothing drawn over the curve")
    turn = tangent_turn(driver, (40, 50), tag)
    check(turn < 8, f"{tag}: the drawn curve goes on without a kink through the smooth node ({turn:.1f}°)")
    # Corner (the button): the handles independent.
    click_at(driver, 40, 50)
    wait_for(driver, lambda d: node_kind(d) == "node 3: smooth", f"{tag}: the node is still smooth")
    pattern_tool(driver, "node-corner").click()
    wait_for(driver, lambda d: node_kind(d) == "node 3: corner", f"{tag}: Corner makes it a corner")
    press_drag(driver, (62, 72), (65, 60))
    corner = smooth[:4] + [[65, 60]] + smooth[5:]
    wait_points(driver, 0, corner, f"{tag}: at a corner the other handle stays")
    keys(driver, Keys.ESCAPE)
    wait_for(driver, lambda d: selection(d) == "", "nothing selected")
    turn = tangent_turn(driver, (40, 50), tag)
    check(turn > 14, f"{tag}: the drawn curve kinks at the corner ({turn:.1f}°), as the check can see")
    # Each drag one undo step (a kind that moves no handle changes nothing to undo).
    keys(driver, (CTRL, "z"))
    wait_points(driver, 0, smooth, f"{tag}: one undo takes the corner drag back")
    keys(driver, (CTRL, "z"))
    wait_points(driver, 0, symmetric, f"{tag}: the next the smooth drag")
    keys(driver, (CTRL, "z"))
    wait_points(driver, 0, CURVE, f"{tag}: and the symmetric drag")
    # A curve aligns by what it draws, not by its handles: its top (y 35; the handles reach
    # y 30) to the unit's.
    click_at(driver, 40, 50)
    wait_for(driver, lambda d: selection(d) == "0", f"{tag}: the curve selected")
    pattern_tool(driver, "align-top").click()
    wait_points(driver, 0, [[x, y - 35] for x, y in CURVE], f"{tag}: the curve's drawn top aligns to the unit's")


def pen_steps(driver, tag):
    open_file(driver, "rows.KSP")
    keys(driver, "p")
    wait_for(driver, lambda d: status_text(d).startswith("Pen:"), f"{tag}: P takes the pen")
    click_at(driver, 10, 80)                      # a corner node
    press_drag(driver, (40, 60), (55, 60), pressed=None)   # a smooth node, its handle dragged out
    click_at(driver, 80, 80)                      # a corner node
    wait_for(driver, lambda d: status_text(d).startswith("Node 3"), f"{tag}: three nodes put")
    keys(driver, Keys.ENTER)
    made = [[10, 80], [20, 73.333], [25, 60], [40, 60], [55, 60], [66.667, 73.333], [80, 80]]
    wait_for(driver, lambda d: len(points_of(d)) == 4 and near(points_of(d)[3], made),
             f"{tag}: the pen's curve has the dragged handles, mirrored, and straight corners") or \
        check(False, f"{tag}: {points_of(driver)[3:]}")
    check(doc_shapes(driver)[3][0] == "bezier", f"{tag}: the pen makes a Bézier")
    click_at(driver, 40, 60)
    wait_for(driver, lambda d: node_kind(d) == "node 3: smooth", f"{tag}: the dragged node is smooth: "
             + node_kind(driver))
    keys(driver, (CTRL, "z"))
    wait_shapes(driver, ROWS, f"{tag}: one undo takes the pen's curve away")


def turn_steps(driver, tag):
    keys(driver, Keys.ESCAPE)
    click_at(driver, 20, 10)
    wait_for(driver, lambda d: selection(d) == "0", f"{tag}: the first line selected")
    field = pattern_tool(driver, "rotate-angle")
    field.send_keys(Keys.CONTROL, "a", Keys.NULL, "30")
    pattern_tool(driver, "rotate-shapes").click()
    c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
    turned = [[20 + dx * c, 10 + dx * s] for dx in (-10, 10)]
    wait_points(driver, 0, turned, f"{tag}: turned 30° clockwise about its middle")
    keys(driver, (CTRL, "z"))
    wait_points(driver, 0, ROWS[0], f"{tag}: one undo turns it back")
    # The handle above the selection, dragged about a quarter round its middle: the turn
    # is the angle the pointer went round the middle, in whole degrees.
    view(driver)   # brought into view
    middle = tuple(pattern_pixel(driver, 20, 10))
    handle = driver.execute_script(
        "const r = document.getElementById('rotate-handle').getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];")
    start = (round(handle[0]), round(handle[1]))
    end = (round(middle[0] + 3 * (middle[1] - handle[1])), round(middle[1]))
    angle = round(math.degrees(math.atan2(end[1] - middle[1], end[0] - middle[0])
                               - math.atan2(start[1] - middle[1], start[0] - middle[0])))
    press_drag_pixels(driver, start, end, "turn")
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    turned = [[20 + dx * c, 10 + dx * s] for dx in (-10, 10)]
    wait_points(driver, 0, turned, f"{tag}: the dragged handle turns the line by {angle}°")
    check(88 <= angle <= 92, f"{tag}: about a quarter: {angle}°")
    wait_for(driver, lambda d: status_text(d) == f"Turned {angle}° clockwise", f"{tag}: and says so: "
             + status_text(driver))
    keys(driver, (CTRL, "z"))
    wait_points(driver, 0, ROWS[0], f"{tag}: one undo for the whole dragged turn")
    # With Shift held the turn goes by 15°: about 95° round is 90°. (Mouse input with the
    # modifier set, through the DevTools protocol as the browser's own input.)
    far = 3 * (middle[1] - handle[1])
    end = (middle[0] + far * math.cos(math.radians(5)), middle[1] + far * math.sin(math.radians(5)))

    def mouse(kind, at, buttons):
        driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": at[0], "y": at[1], "button": "left", "buttons": buttons, "clickCount": 1,
            "modifiers": 8})
    mouse("mouseMoved", handle, 0)
    mouse("mousePressed", handle, 1)
    wait_for(driver, lambda d: svg(d).get_attribute("data-pressed") == "turn", f"{tag}: the press takes the handle")
    for k in range(1, 5):
        mouse("mouseMoved", (handle[0] + (end[0] - handle[0]) * k / 4, handle[1] + (end[1] - handle[1]) * k / 4), 1)
    mouse("mouseReleased", end, 0)
    wait_points(driver, 0, [[20, 0], [20, 20]], f"{tag}: with Shift the dragged turn is 90°")
    keys(driver, (CTRL, "z"))
    wait_points(driver, 0, ROWS[0], f"{tag}: undone")


def arrange_steps(driver, tag):
    keys(driver, Keys.ESCAPE, (CTRL, "a"))
    wait_for(driver, lambda d: selection(d) == "0,1,2", f"{tag}: the three lines selected")
    steps = [
        ("align-left", [[[10, 10], [30, 10]], [[10, 20], [20, 20]], [[10, 30], [35, 30]]]),
        ("align-right", [[[75, 10], [95, 10]], [[85, 20], [95, 20]], [[70, 30], [95, 30]]]),
        ("align-middle", [[[10, 20], [30, 20]], [[40, 20], [50, 20]], [[70, 20], [95, 20]]]),
        # Middles 20, 45, 82.5: the middle one to 51.25.
        ("distribute-x", [ROWS[0], [[46.25, 20], [56.25, 20]], ROWS[2]]),
    ]
    for button, expected in steps:
        pattern_tool(driver, button).click()
        wait_for(driver, lambda d, e=expected: all(near(a, b) for a, b in zip(points_of(d), e)),
                 f"{tag}: {button}") or check(False, f"{tag}: {button}: {points_of(driver)}")
        keys(driver, (CTRL, "z"))
        wait_shapes(driver, ROWS, f"{tag}: {button} undone in one step")
    # One shape aligns to the unit.
    keys(driver, Keys.ESCAPE)
    click_at(driver, 45, 20)
    wait_for(driver, lambda d: selection(d) == "1", f"{tag}: the second line selected")
    pattern_tool(driver, "align-right").click()
    wait_points(driver, 1, [[90, 20], [100, 20]], f"{tag}: one shape aligns to the unit's right edge")


def preview_calls(driver):
    return driver.execute_script(COUNT_PREVIEWS)


def open_definition(driver, name, tag):
    click_entry(driver, f'#definition-list li[data-name="{name}"]')
    wait_for(driver, lambda d: d.find_element("id", "definition-name").text == name
             and int(d.find_element("id", "preview-svg").get_attribute("data-previews") or 0) > 0,
             f"{tag}: {name} opens and is drawn along its line")


def preview_steps(driver, tag):
    """The line's preview is drawn again when a pattern it draws changes, not for another
    pattern's change, and not at every step of a drag (each would hold up the next edit):
    once, when the drag ends."""
    open_definition(driver, "curve.KZS", tag)
    keys(driver, Keys.ESCAPE)
    click_at(driver, 20, 10)
    wait_for(driver, lambda d: selection(d) == "0", f"{tag}: rows.KSP's first line selected")
    calls = preview_calls(driver)
    keys(driver, Keys.ARROW_RIGHT)
    wait_for(driver, lambda d: d.find_element("css selector", "#shape-points tbody input").get_attribute("value")
             == "11", f"{tag}: the line moved a unit, and the page shows it")
    check(preview_calls(driver) == calls, f"{tag}: curve.KZS is not drawn again for rows.KSP's change "
          f"({preview_calls(driver) - calls} previews)")
    open_definition(driver, "rows.KZS", tag)
    chain = pointer_to(ActionChains(driver), where(driver, 11, 10)).click_and_hold()
    chain.perform()
    wait_for(driver, lambda d: svg(d).get_attribute("data-pressed") == "drag", f"{tag}: the press on the point is a drag")
    calls = preview_calls(driver)
    (x0, y0), (x1, y1) = where(driver, 11, 10), where(driver, 17, 16)
    chain = ActionChains(driver)
    for k in range(1, 7):
        pointer_to(chain, (x0 + (x1 - x0) * k // 6, y0 + (y1 - y0) * k // 6))
    chain.perform()
    wait_for(driver, lambda d: points_of(d)[0] == [[17, 16], [31, 10]], f"{tag}: the point dragged, still held")
    check(preview_calls(driver) == calls, f"{tag}: no preview while the drag goes on "
          f"({preview_calls(driver) - calls} previews)")
    ActionChains(driver).release().perform()
    wait_for(driver, lambda d: preview_calls(d) > calls, f"{tag}: the line drawn along again once the drag ends")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    work, folder = folder_of(FILES, "studio-curves-")
    process, url = start_studio(args.tool, folder)
    driver = None
    try:
        for width, height in SIZES:
            tag = f"{width}×{height}"
            # A fresh browser for each size: the page before leaves changed documents.
            if driver:
                driver.quit()
            driver = make_driver(size=(width, height), browser_log=True)
            driver.set_window_size(width, height)
            driver.get(url)
            wait_for(driver, lambda d: d.find_elements("css selector", '#pattern-list li[data-name="curve.KSP"]'),
                     "the catalogue is shown")
            node_steps(driver, tag)
            pen_steps(driver, tag)
            turn_steps(driver, tag)
            arrange_steps(driver, tag)
            preview_steps(driver, tag)
            errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
            check(not errors, f"{tag}: no errors in the page's console: " + str(errors))
    finally:
        if driver:
            driver.quit()
        stop_studio(process)
        shutil.rmtree(work, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
