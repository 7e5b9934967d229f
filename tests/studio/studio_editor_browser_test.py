#!/usr/bin/python3
"""The pattern editor as a designer works with it, in headless Chromium with real pointer
and key events, at two window sizes and with the drawing squeezed narrower than its own
size.

At each size, in a new pattern: shapes drawn by aiming at the unit's corners land there;
the keys work wherever the focus is; several shapes are selected (Shift+click, a rubber
band) and moved, copied, pasted, duplicated and deleted together, one undo step each;
flips, quarter turns, scaling, raising, a line turned into a Bezier and back, segments
added to a Bezier up to its 16 points; the grid's snapping, the pointer's readout and
wheel zoom about the pointer; the status line says what the last action did. Once: an
empty pattern saved in the studio opens for editing, and shapes pasted into another
pattern. With --screenshots DIR the page is saved at each size.

Usage: studio_editor_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns
       [--screenshots DIR]
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (PAGE_AUTH, check, click_entry, make_driver, outcome, run_tool,  # noqa: E402
                             pattern_pixel, pattern_tool, start_studio, status_text, stop_studio,
                             wait_for)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402


def view(driver):
    """The editor's view (originX, originY, scaleX, scaleY) and the drawing's shown box
    (left, top, width, height) in the window."""
    # Wholly in view, so that the pointer can reach every point of it.
    return driver.execute_script(
        "const s = document.getElementById('pattern-svg');"
        "const r0 = s.getBoundingClientRect();"
        "if (r0.top < 0 || r0.bottom > innerHeight) s.scrollIntoView({block: 'center'});"
        "const r = s.getBoundingClientRect();"
        "return [s.dataset.view.split(',').map(Number), [r.left, r.top, r.width, r.height]];")


def where(driver, x, y):
    """The window's pixel (a pointer's position is a whole pixel) nearest to a pattern
    point."""
    view(driver)   # brought into view
    px, py = pattern_pixel(driver, x, y)
    return round(px), round(py)


def svg(driver):
    return driver.find_element("id", "pattern-svg")


def pointer_to(chain, position):
    chain.w3c_actions.pointer_action.move_to_location(*position)
    return chain


def click_at(driver, x, y, shift=False):
    chain = pointer_to(ActionChains(driver), where(driver, x, y))
    if shift:
        chain.key_down(Keys.SHIFT).click().key_up(Keys.SHIFT)
    else:
        chain.click()
    chain.perform()


def drag(driver, start, end, steps=5):
    """Presses at start, moves to end in steps and lets go once the page has taken the
    press as a drag of shapes or a rubber band (its hit test answers while the button is
    held: a button let go before is a click)."""
    x0, y0 = where(driver, *start)
    x1, y1 = where(driver, *end)
    chain = pointer_to(ActionChains(driver), (x0, y0)).click_and_hold()
    for k in range(1, steps + 1):
        pointer_to(chain, (x0 + (x1 - x0) * k // steps, y0 + (y1 - y0) * k // steps))
    chain.perform()
    wait_for(driver, lambda d: svg(d).get_attribute("data-pressed") in ("drag", "band"),
             "the press becomes a drag or a band")
    ActionChains(driver).release().perform()


def keys(driver, *sequence):
    """Keys pressed with the focus on the page itself (nothing focused): a modifier and
    a key as a tuple."""
    driver.execute_script("document.activeElement && document.activeElement.blur()")
    chain = ActionChains(driver)
    for item in sequence:
        if isinstance(item, tuple):
            *modifiers, key = item
            for m in modifiers:
                chain.key_down(m)
            chain.send_keys(key)
            for m in reversed(modifiers):
                chain.key_up(m)
        else:
            chain.send_keys(item)
    chain.perform()


CTRL = Keys.CONTROL
SHIFT = Keys.SHIFT


def doc_shapes(driver):
    """Every shape of the open pattern, as the server has it: [kind, points] pairs."""
    return driver.execute_async_script(PAGE_AUTH + """
        const done = arguments[arguments.length - 1];
        const doc = Number(document.getElementById('pattern-svg').dataset.doc);
        fetch('/api/pattern/draw', {method: 'POST', headers: {...AUTH, 'Content-Type': 'application/json'},
              body: JSON.stringify({doc})})
          .then(r => r.json()).then(a => done(a.shapes.map(s => [s.kind, s.points])));""")


def points_of(driver):
    return [points for _, points in doc_shapes(driver)]


def wait_shapes(driver, expected, what):
    return wait_for(driver, lambda d: points_of(d) == expected, what) or \
        check(False, what + ": " + str(points_of(driver)))


def selection(driver):
    return svg(driver).get_attribute("data-selection")


def undo_steps(driver):
    """Undo with Ctrl+Z until nothing is left to undo; the steps it took."""
    steps = 0
    while driver.find_element("id", "undo").is_enabled() and steps < 50:
        before = doc_shapes(driver)
        keys(driver, (CTRL, "z"))
        wait_for(driver, lambda d, b=before: doc_shapes(d) != b, "an undo step changes the pattern")
        steps += 1
    return steps


def new_pattern(driver, name):
    field = driver.find_element("id", "new-pattern-name")
    field.clear()
    field.send_keys(name)
    driver.find_element("id", "new-pattern").click()
    if driver.find_element("id", "dialog").get_attribute("open") is not None:
        driver.find_element("id", "dialog-ok").click()   # discard the pattern left
    wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == name + ".KSP",
             f"typed without its extension, {name} becomes {name}.KSP")


def shapes_drawn_where_aimed(driver, label):
    """Items 1 and 2: new shapes land on the pattern points aimed at; the status line
    follows the work."""
    keys(driver, "l")
    wait_for(driver, lambda d: "Click 2 points" in status_text(d), "L starts a new line " + label)
    click_at(driver, 0, 0)
    click_at(driver, 100, 100)
    wait_shapes(driver, [[[0, 0], [100, 100]]], "the line runs from corner to corner " + label)
    # The server holds the shape before the page has drawn it and said so: waited for too.
    wait_for(driver, lambda d: status_text(d) == "Added a line as shape 0",
             "the status line says the line was added: " + status_text(driver))
    keys(driver, "b")
    for point in ((0, 30), (30, 0), (70, 100), (100, 70)):
        click_at(driver, *point)
    wait_shapes(driver, [[[0, 0], [100, 100]], [[0, 30], [30, 0], [70, 100], [100, 70]]],
                "the Bézier's points land where aimed, none a unit low " + label)
    wait_for(driver, lambda d: "Click" not in status_text(d) and "Bézier as shape 1" in status_text(d),
             "the status line no longer asks for points: " + status_text(driver))
    # Escape cancels a new shape and says so.
    keys(driver, "l", Keys.ESCAPE)
    wait_for(driver, lambda d: status_text(d) == "New shape cancelled", "Escape cancels " + label)


def stale_status(driver, label):
    """Item 4: the browser's own check of a field replaces an old refusal on the line."""
    click_at(driver, 0, 30)
    wait_for(driver, lambda d: d.find_element("id", "shape-index").text == "1", "shape 1 selected")
    inputs = driver.find_elements("css selector", "#shape-points tbody input")
    for field, value in zip(inputs[4:6], ["30", "0"]):
        field.clear()
        field.send_keys(value)
    # The view drawn again (zoomed in and out) keeps what is typed in the point rows.
    drawn = driver.find_element("id", "pattern-svg").get_attribute("data-drawn-view")
    driver.find_element("id", "zoom-in").click()
    wait_for(driver, lambda d: d.find_element("id", "pattern-svg").get_attribute("data-drawn-view")
             not in (None, drawn), "the view is drawn again after zooming in " + label)
    zoomed = driver.find_element("id", "pattern-svg").get_attribute("data-drawn-view")
    driver.find_element("id", "zoom-out").click()
    wait_for(driver, lambda d: d.find_element("id", "pattern-svg").get_attribute("data-drawn-view")
             not in (None, zoomed), "the view is drawn again after zooming out " + label)
    typed = [field.get_attribute("value") for field in inputs[4:6]]
    check(typed == ["30", "0"], f"a redraw keeps the typed point values {label}: {typed}")
    driver.find_element("id", "shape-apply").click()
    wait_for(driver, lambda d: "not changed" in status_text(d), "the library refuses the curve")
    width = driver.find_element("id", "shape-width")
    width.clear()
    width.send_keys("-1")
    driver.find_element("id", "shape-apply").click()
    wait_for(driver, lambda d: status_text(d).startswith("Not applied: Width"),
             "the browser's own check is what the status line shows " + label)
    keys(driver, Keys.ESCAPE)   # the selection goes, and with it the typed values
    wait_for(driver, lambda d: selection(d) == "", "Escape clears the selection")


def shortcuts(driver, label):
    """Item 7: undo, redo (both keys), help, and keys left to a text field."""
    keys(driver, (CTRL, "z"))
    wait_for(driver, lambda d: len(doc_shapes(d)) == 1, "Ctrl+Z undoes the curve " + label)
    keys(driver, (CTRL, "y"))
    wait_for(driver, lambda d: len(doc_shapes(d)) == 2, "Ctrl+Y redoes it " + label)
    keys(driver, (CTRL, "z"), (CTRL, SHIFT, "z"))
    wait_for(driver, lambda d: len(doc_shapes(d)) == 2 and d.find_element("id", "undo").is_enabled()
             and not d.find_element("id", "redo").is_enabled(), "Ctrl+Shift+Z redoes " + label)
    keys(driver, "?")
    wait_for(driver, lambda d: d.find_element("id", "help").get_attribute("open") is not None,
             "? shows the shortcuts")
    check("Ctrl+Shift+Z" in driver.find_element("id", "help").text, "the help lists the keys")
    keys(driver, Keys.ESCAPE)
    wait_for(driver, lambda d: d.find_element("id", "help").get_attribute("open") is None,
             "Escape closes the help")
    # Delete in a text field is the field's, even with shapes selected.
    keys(driver, (CTRL, "a"))
    wait_for(driver, lambda d: selection(d) == "0,1", "Ctrl+A selects every shape")
    field = driver.find_element("id", "new-pattern-name")
    field.click()
    field.send_keys(Keys.DELETE)
    check(len(doc_shapes(driver)) == 2, "Delete in a text field deletes no shape")


LINE = [[0, 0], [100, 100]]
CURVE = [[0, 30], [30, 0], [70, 100], [100, 70]]


def several(driver, label):
    """Item 6: several shapes at once, one undo step each."""
    keys(driver, Keys.ESCAPE)
    click_at(driver, 20, 20)
    wait_for(driver, lambda d: selection(d) == "0", "a click selects the line")
    click_at(driver, 76, 72, shift=True)
    wait_for(driver, lambda d: selection(d) == "0,1", "Shift+click adds the curve " + label)
    click_at(driver, 20, 20, shift=True)
    wait_for(driver, lambda d: selection(d) == "1", "Shift+click takes the line out again")
    keys(driver, Keys.ESCAPE)
    drag(driver, (-8, -8), (108, 108))
    wait_for(driver, lambda d: selection(d) == "0,1", "a rubber band selects both " + label)
    drag(driver, (50, 50), (60, 50))
    moved = [[[10, 0], [110, 100]], [[10, 30], [40, 0], [80, 100], [110, 70]]]
    wait_shapes(driver, moved, "dragging one moves both " + label)
    keys(driver, (CTRL, "z"))
    wait_shapes(driver, [LINE, CURVE], "one undo puts both back")
    keys(driver, (CTRL, "c"), (CTRL, "v"))
    wait_shapes(driver, [LINE, CURVE, LINE, CURVE], "Ctrl+C, Ctrl+V paste both " + label)
    wait_for(driver, lambda d: selection(d) == "2,3", "the pasted shapes are selected")
    keys(driver, (CTRL, "z"))
    wait_shapes(driver, [LINE, CURVE], "one undo takes the paste away")
    keys(driver, (CTRL, "a"), (CTRL, "d"))
    wait_shapes(driver, [LINE, CURVE, [[5, 5], [105, 105]], [[5, 35], [35, 5], [75, 105], [105, 75]]],
                "Ctrl+D duplicates, offset " + label)
    keys(driver, (CTRL, "z"), (CTRL, "a"), Keys.DELETE)
    wait_shapes(driver, [], "Delete deletes both " + label)
    keys(driver, (CTRL, "z"))
    wait_shapes(driver, [LINE, CURVE], "one undo brings both back")


def arranging(driver, label):
    """Item 6: flips, turns, scaling, order, kinds and segments, through the buttons."""
    keys(driver, Keys.ESCAPE)
    click_at(driver, 20, 20)
    wait_for(driver, lambda d: selection(d) == "0", "the line selected")
    steps = [("flip-along", [[100, 0], [0, 100]]), ("flip-across", [[100, 100], [0, 0]]),
             ("rotate-cw", [[0, 100], [100, 0]]), ("rotate-ccw", [[100, 100], [0, 0]])]
    for button, line in steps:
        pattern_tool(driver, button).click()
        wait_shapes(driver, [line, CURVE], f"{button} about the shape's middle {label}")
    for field, value in (("scale-factor", "50"), ("scale-x", "0"), ("scale-y", "0")):
        element = driver.find_element("id", field)
        element.clear()
        element.send_keys(value)
    driver.find_element("id", "scale-shapes").click()
    wait_shapes(driver, [[[50, 50], [0, 0]], CURVE], "scaled by 50 % about (0, 0)")
    check(undo_steps(driver) >= 5, "each change is an undo step of its own")
    # The undo stack now starts at the empty pattern: draw the two shapes again.
    driver.execute_script("document.activeElement && document.activeElement.blur()")
    keys(driver, (CTRL, "y"), (CTRL, "y"))
    wait_shapes(driver, [LINE, CURVE], "redo brings the shapes back")
    keys(driver, Keys.ESCAPE)
    click_at(driver, 20, 20)
    wait_for(driver, lambda d: selection(d) == "0", "the line selected again")
    pattern_tool(driver, "raise-shape").click()
    wait_shapes(driver, [CURVE, LINE], "Raise draws the line after the curve")
    wait_for(driver, lambda d: selection(d) == "1", "the raised shape stays selected")
    pattern_tool(driver, "lower-shape").click()
    wait_shapes(driver, [LINE, CURVE], "Lower puts it back")
    pattern_tool(driver, "convert-kind").click()
    wait_shapes(driver, [[[0, 0], [33.333, 33.333], [66.667, 66.667], [100, 100]], CURVE],
                "the line becomes a Bézier with its controls at a third " + label)
    wait_for(driver, lambda d: d.find_element("id", "convert-kind").get_attribute("textContent") == "To line",
             "and can become a line")
    pattern_tool(driver, "convert-kind").click()
    wait_shapes(driver, [LINE, CURVE], "and a line again")
    # Segments: 4, 7, 10, 13, 16 points, each valid; no room after 16.
    click_at(driver, 76, 72)
    wait_for(driver, lambda d: selection(d) == "1", "the curve selected")
    add = driver.find_element("id", "point-add")
    for count in (7, 10, 13, 16):
        add.click()
        wait_for(driver, lambda d, c=count: len(doc_shapes(d)[1][1]) == c,
                 f"+ segment adds three points: {count}")
        # The page shows the curve's verdict and its buttons once it has its answer.
        wait_for(driver, lambda d, c=count: d.find_element("id", "shape-count").text == str(c),
                 f"the panel shows the curve of {count} points")
        check(driver.find_element("id", "shape-verdict").text == "valid",
              f"the curve of {count} points is valid")
        check(add.is_enabled() == (count < 16), f"+ segment {'can' if count < 16 else 'cannot'} "
              f"add more at {count} points")
    driver.find_element("id", "point-remove").click()
    wait_for(driver, lambda d: len(doc_shapes(d)[1][1]) == 13, "− segment takes three away")
    wait_for(driver, lambda d: add.is_enabled(), "room for a segment again at 13 points")
    keys(driver, (CTRL, "z"), (CTRL, "z"), (CTRL, "z"), (CTRL, "z"), (CTRL, "z"))
    wait_shapes(driver, [LINE, CURVE], "the segments undone, one step each")


def snapping(driver, label):
    """Item 5: the grid, other shapes' points, the edges and middle; the readout."""
    keys(driver, Keys.ESCAPE)
    pattern_tool(driver, "grid-snap").click()
    keys(driver, "l")
    click_at(driver, 12, 18)        # grid of 10: (10, 20)
    click_at(driver, 99, 71)        # the curve's point (100, 70) is 1.4 units away
    wait_shapes(driver, [LINE, CURVE, [[10, 20], [100, 70]]],
                "snapped to the grid and to the curve's point " + label)
    pattern_tool(driver, "grid-snap").click()
    keys(driver, "l")
    # The band's middle catches within 8 pixels (2.1 units at 380 %): 49 is caught, a point
    # two units beyond the reach at the view's scale is not.
    far = 50 - (int(8 * 100 / view(driver)[0][3]) + 2)
    click_at(driver, 48, 49)
    click_at(driver, 63, far)
    wait_for(driver, lambda d: points_of(d)[-1] == [[48, 50], [63, far]],
             "the middle line catches within reach, not beyond " + label) or \
        check(False, str(points_of(driver)[-1]))
    pointer_to(ActionChains(driver), where(driver, 20, 40)).perform()
    wait_for(driver, lambda d: d.find_element("id", "pointer-readout").text.startswith("x 20, y 40"),
             "the readout shows the pointer's pattern point " + label)
    # The wheel zooms about the pointer: the point under it stays under it.
    before = view(driver)[0]
    at = where(driver, 25, 75)
    box = view(driver)[1]
    inside = (round(at[0] - box[0] - box[2] / 2), round(at[1] - box[1] - box[3] / 2))
    ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(svg(driver), *inside), 0, -120).perform()
    wait_for(driver, lambda d: view(d)[0][2] > before[2], "the wheel zooms in " + label)
    pointer_to(ActionChains(driver), (at[0] + 1, at[1])).perform()
    pointer_to(ActionChains(driver), at).perform()
    wait_for(driver, lambda d: d.find_element("id", "pointer-readout").text.startswith("x 25, y 75"),
             "the pattern point under the pointer stays: "
             + driver.find_element("id", "pointer-readout").text)
    driver.find_element("id", "zoom-fit").click()
    # Item 9: the neighbouring units, one unit (the view's scale in pixels) either side.
    pattern_tool(driver, "show-seams").click()
    wait_for(driver, lambda d: d.execute_script(
        "return [...document.querySelectorAll('#pattern-svg g.seam')].map(g => g.getAttribute('transform'))")
        == [f"translate({-view(d)[0][2]} 0)", f"translate({view(d)[0][2]} 0)"],
        "the neighbours are drawn either side " + label)
    pattern_tool(driver, "show-seams").click()


def haba(driver):
    """Item 12: a new definition starts at a width that shows; what HABA= gives at the
    preview's bases is said and drawn, a hairline called one (below 4 pixels)."""
    field = driver.find_element("id", "new-definition-name")
    field.clear()
    field.send_keys("line", Keys.ENTER)
    wait_for(driver, lambda d: d.find_element("id", "definition-name").text == "line.KZS",
             "typed without its extension, the definition becomes line.KZS")
    explained = lambda d: d.find_element("id", "haba-explained").text  # noqa: E731
    check(driver.find_element("id", "def-width").get_attribute("value") == "200",
          "a new definition starts at HABA=200")
    check("units 60 px long, the band 30 px wide" in explained(driver),
          "HABA=200 explained at the bases 60 and 30: " + explained(driver))
    # Typed over (select all, then the digits), as a user retypes a field.
    driver.find_element("id", "def-width").send_keys(Keys.CONTROL, "a", Keys.NULL, "20", Keys.TAB)
    wait_for(driver, lambda d: "modified" in d.find_element("id", "definition-flags").text
             and d.find_element("id", "def-width").get_attribute("value") == "20", "HABA= takes 20")
    band = driver.find_element("id", "band-base")
    for base, hairline in (("40", False), ("39", True)):
        band.send_keys(Keys.CONTROL, "a", Keys.NULL, base)
        wait_for(driver, lambda d, b=base: f"({60}, {b})" in explained(d), "the bases are followed")
        check(("hairline" in explained(driver)) == hairline,
              f"HABA=20 at band base {base}: {explained(driver)}")
    wait_for(driver, lambda d: float(d.find_element("id", "haba-band").get_attribute("data-band")) == 3.9,
             "the drawn band is 3.9 px wide")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    parser.add_argument("--screenshots")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="studio-editor-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    process, url = start_studio(args.tool, folder)
    driver = make_driver(browser_log=True)
    try:
        driver.get(url)
        wait_for(driver, lambda d: d.find_elements("css selector", '#pattern-list li[data-name="zigzag.KSP"]'),
                 "the catalogue is shown")

        # An empty pattern made and saved in the studio opens for editing; check agrees.
        new_pattern(driver, "blank")
        keys(driver, (CTRL, "s"))
        wait_for(driver, lambda d: status_text(d).startswith("Saved"), "Ctrl+S saves the new pattern")
        click_entry(driver, '#pattern-list li[data-name="blank.KSP"]')
        wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "blank.KSP"
                 and "Opened" in status_text(d), "blank.KSP opens")
        check("read-only" not in driver.find_element("id", "pattern-flags").text
              and driver.find_element("id", "add-line").is_enabled(),
              "an empty pattern opens for editing")
        checked = run_tool(args.tool, "check", os.path.join(folder, "blank.KSP"))
        check(checked.returncode == 0 and "note: no shapes" in checked.stdout,
              "filigra check notes an empty pattern, and calls it clean: " + checked.stdout)

        runs = [((1400, 900), None, "at 1400×900"), ((1024, 700), None, "at 1024×700"),
                ((1400, 900), 300, "with the drawing squeezed to 300 px")]
        for n, ((width, height), squeeze, label) in enumerate(runs):
            driver.set_window_size(width, height)
            driver.execute_script("document.getElementById('pattern-svg').style.width = arguments[0]",
                                  f"{squeeze}px" if squeeze else "")
            new_pattern(driver, f"run{n}")
            shown = view(driver)[1][2]
            check(squeeze is None or shown == squeeze, f"the drawing is shown {shown} px wide {label}")
            shapes_drawn_where_aimed(driver, label)
            stale_status(driver, label)
            shortcuts(driver, label)
            several(driver, label)
            arranging(driver, label)
            snapping(driver, label)
            if args.screenshots:
                os.makedirs(args.screenshots, exist_ok=True)
                keys(driver, Keys.ESCAPE)
                click_at(driver, 20, 20)
                click_at(driver, 76, 72, shift=True)
                driver.execute_script("window.scrollTo(0, 0)")
                driver.save_screenshot(os.path.join(args.screenshots, f"editor-{n}.png"))

        # Shapes copied in one pattern are pasted into another.
        copied = len(doc_shapes(driver))
        keys(driver, Keys.ESCAPE, (CTRL, "a"), (CTRL, "c"))
        click_entry(driver, '#pattern-list li[data-name="zigzag.KSP"]')
        wait_for(driver, lambda d: d.find_element("id", "dialog").get_attribute("open") is not None,
                 "leaving the changed pattern asks first")
        driver.find_element("id", "dialog-ok").click()
        wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "zigzag.KSP", "zigzag opens")
        count = len(doc_shapes(driver))
        keys(driver, (CTRL, "v"))
        wait_for(driver, lambda d: len(doc_shapes(d)) == count + copied,
                 "the shapes copied are pasted into another pattern")
        # Save as: a name without its extension gets it; the editor goes on with the copy.
        zigzag = open(os.path.join(folder, "zigzag.KSP"), "rb").read()
        driver.find_element("id", "save-pattern-as").click()
        wait_for(driver, lambda d: d.find_element("id", "dialog-input").is_displayed(),
                 "Save as asks for a name")
        driver.find_element("id", "dialog-input").send_keys(Keys.CONTROL, "a", Keys.NULL, "zig-copy",
                                                            Keys.ENTER)
        wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "zig-copy.KSP"
                 and status_text(d) == "Saved as zig-copy.KSP", "saved as zig-copy.KSP")
        checked = run_tool(args.tool, "check", os.path.join(folder, "zig-copy.KSP"))
        check(checked.returncode == 0 and f"{count + copied} shapes" in checked.stdout,
              "the copy holds the pasted shapes: " + checked.stdout)
        check(open(os.path.join(folder, "zigzag.KSP"), "rb").read() == zigzag,
              "the pattern saved from is left as it was")
        haba(driver)
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"
                  and "/api/pattern/edit - Failed to load resource" not in e["message"]]
        check(not errors, "no errors in the page's console: " + str(errors))
    finally:
        driver.quit()
        stop_studio(process)
        shutil.rmtree(work, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
