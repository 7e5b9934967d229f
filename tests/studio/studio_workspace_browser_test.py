#!/usr/bin/python3
"""The small things a designer trips over, in headless Chromium with real pointer and key
events, at 1400x900 and 1024x700, each size on a fresh page.

With no pattern open "as drawn beside" offers nothing wrong; the Shortcuts' Close button
lies inside the window and closes it; a hand-drawn path ends by a double-click at a
person's pace without selecting text; a double-click on a vertex removes it (preview and
scene canvas); a refusal of the preview's field leaves the status line once a valid value
is given; a scene named without ".json" gets it; the scene's calls are numbered once;
converting a read-only definition lists only what would be lost; Enter in the Width field
hands the keys back to the drawing; Ctrl+S of an open file saves without asking again; the
preview's SVG download holds a path per run of the line, not one per segment; the scene's
downloads and trace of an edited scene not yet saved are of that state, said "unsaved"
beside them, the bytes filigra render draws of the file once it is saved.

The workspace, seen in the window's pictures: the page never scrolls and the status bar
stays at the window's bottom after work in each panel; the pattern's and the scene's
canvases fill their pane, and the pattern's follows a smaller window with clicks still
landing; folding a panel or hiding the catalogue gives their room to the others. The
preview fills its panel, is drawn again by the library at a new window's size with drags
still landing, and shows beside the definition's fields at both sizes, in either tab.

Usage: studio_workspace_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns
"""

import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (check, click, click_entry, dialog_open, make_driver, outcome,  # noqa: E402
                             drawing_units, page_scrolls, pattern_pixel, png_pixels, start_studio, status_text,
                             stop_studio, text_of, wait_for)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

SIZES = ((1400, 900), (1024, 700))
# A person's double-click: two presses a little apart, well inside the double-click time.
PERSON_PAUSE = 0.15


def pointer_to(chain, position):
    chain.w3c_actions.pointer_action.move_to_location(*position)
    return chain


def where(driver, svg_id, x, y):
    """The window's pixel of a point of the drawing of svg_id, the drawing brought into view."""
    return driver.execute_script(
        "const s = document.getElementById(arguments[0]);"
        "const r0 = s.getBoundingClientRect();"
        "if (r0.top < 0 || r0.bottom > innerHeight) s.scrollIntoView({block: 'center'});"
        "const p = s.createSVGPoint(); p.x = arguments[1]; p.y = arguments[2];"
        "const q = p.matrixTransform(s.getScreenCTM());"
        "return [Math.round(q.x), Math.round(q.y)];", svg_id, x, y)


def pattern_where(driver, x, y):
    """The window's pixel of a pattern point."""
    px, py = pattern_pixel(driver, x, y)
    return round(px), round(py)


def person_double_click(driver, position):
    chain = pointer_to(ActionChains(driver), position).click().pause(PERSON_PAUSE).click()
    chain.perform()


def handles(driver, svg_id):
    return driver.execute_script(
        "return [...document.querySelectorAll('#' + arguments[0] + ' circle.vertex')]"
        ".map(c => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))])", svg_id)


def previews(driver):
    return int(driver.find_element("id", "preview-svg").get_attribute("data-previews") or 0)


def selected_text(driver):
    return driver.execute_script("return String(window.getSelection());")


def status_is_error(driver):
    return "error" in (driver.find_element("id", "status").get_attribute("class") or "")


def before_any_pattern(driver, tag):
    options = [o.get_attribute("textContent") for o in driver.find_elements("css selector", "#seam-with option")]
    check(not any("→" in o and ":" in o for o in options),
          f"{tag}: with no pattern open nothing is offered beside it: {options}")
    click(driver, "#show-help")
    wait_for(driver, lambda d: d.find_element("id", "help").get_attribute("open") is not None,
             f"{tag}: the shortcuts are shown")
    box = driver.execute_script(
        "const r = document.getElementById('help-close').getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight];")
    check(box[0] >= 0 and box[1] >= 0 and box[2] <= box[4] and box[3] <= box[5],
          f"{tag}: the shortcuts' Close button lies inside the window: {box}")
    width, height, pixel = png_pixels(driver.get_screenshot_as_png())
    inside = [(x, y) for x in range(max(0, round(box[0]) + 2), min(width, round(box[2]) - 2))
              for y in range(max(0, round(box[1]) + 2), min(height, round(box[3]) - 2))]
    letters = sum(1 for x, y in inside if sum(pixel(x, y)) < 3 * 110)
    check(len(inside) > 100 and letters > 15,
          f"{tag}: the Close button is seen whole in the window's picture, its word on it "
          f"({letters} dark pixels in {len(inside)})")
    left, top, right, bottom = box[:4]
    middle = (round((left + right) / 2), round((top + bottom) / 2))
    if 0 <= middle[0] < box[4] and 0 <= middle[1] < box[5]:
        pointer_to(ActionChains(driver), middle).click().perform()
    else:
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()   # out of reach: the tests go on
    wait_for(driver, lambda d: d.find_element("id", "help").get_attribute("open") is None,
             f"{tag}: Close closes the shortcuts")


def rect(driver, element_id):
    return driver.execute_script(
        "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom];", element_id)


def light(rgb):
    return sum(rgb) >= 3 * 240


def first_mark(pixel, points):
    """The first of the points (x, y) whose pixel is not white, or None."""
    for x, y in points:
        if not light(pixel(x, y)):
            return x, y
    return None


def in_window(box, width, height):
    left, top, right, bottom = box
    return 0 <= left and 0 <= top and right <= width and bottom <= height


def seen_in_window(driver, tag, after):
    """After work in a panel: the page itself has not scrolled and cannot, and the status
    bar is seen at the window's bottom, its text on it."""
    check(page_scrolls(driver) == [0, 0] and driver.execute_script("return scrollX + scrollY") == 0,
          f"{tag}: after {after} the page does not scroll: {page_scrolls(driver)}")
    width, height, pixel = png_pixels(driver.get_screenshot_as_png())
    bar = [round(v) for v in rect(driver, "status-bar")]
    text = [round(v) for v in rect(driver, "status")]
    check(in_window(bar, width, height) and bar[3] >= height - 1,
          f"{tag}: after {after} the status bar lies at the window's bottom: {bar} of {width}x{height}")
    # What a person sees there: the bar's dark colour at the window's bottom corners, and
    # the status text's light letters on it.
    corners = [pixel(2, height - 2), pixel(width - 3, height - 2)]
    letters = sum(1 for x in range(max(0, text[0]), min(width, text[0] + 300))
                  for y in range(max(0, text[1]), min(height, text[3])) if light(pixel(x, y)))
    check(all(sum(c) < 3 * 100 for c in corners) and (letters > 10 or not status_text(driver)),
          f"{tag}: after {after} the status bar is seen with its text {status_text(driver)!r}: "
          f"corners {corners}, {letters} light pixels")


def canvas_fills(driver, tag, canvas_id, pane_id, large=True, tall=0.4):
    """The canvas reaches its pane's edges but for the pane's padding, as a person sees it:
    from inside the pane's border inwards, along the canvas's middle row and column, the
    first pixel that is not the pane's white is the canvas's edge."""
    width, height, pixel = png_pixels(driver.get_screenshot_as_png())
    left, top, right, bottom = [round(v) for v in rect(driver, pane_id)]
    cl, ct, cr, cb = rect(driver, canvas_id)
    row, column = round((ct + cb) / 2), round((cl + cr) / 2)
    found = [first_mark(pixel, [(x, row) for x in range(left + 2, column)]),
             first_mark(pixel, [(x, row) for x in range(right - 3, column, -1)]),
             first_mark(pixel, [(column, y) for y in range(bottom - 3, row, -1)])]
    edges = [cl, cr - 1, cb - 1]   # its border's pixels
    gap = 14   # the pane's padding and the canvas's outline
    fills = all(f is not None for f in found) and all(
        abs(f[i] - e) <= 2 and abs(f[i] - side) <= gap
        for f, e, side, i in zip(found, edges, (left, right, bottom), (0, 0, 1)))
    check(fills, f"{tag}: the {canvas_id} fills its pane {left, top, right, bottom}: edges seen at "
          f"{found}, the canvas at {[round(v) for v in (cl, ct, cr, cb)]}")
    check(not large or (cr - cl >= 0.4 * width and cb - ct >= tall * height),
          f"{tag}: the {canvas_id} is {round(cr - cl)}x{round(cb - ct)} in a window of {width}x{height}")


def view_box(driver):
    return driver.execute_script("return document.getElementById('pattern-svg').getAttribute('viewBox')")


def pattern_drawn(driver):
    """Whether the drawing has its box's size and the library's drawing in its view."""
    size, box, drawn, view = driver.execute_script(
        "const s = document.getElementById('pattern-svg'); const b = s.getBoundingClientRect();"
        "return [s.getAttribute('viewBox'), '0 0 ' + Math.round(b.width) + ' ' + Math.round(b.height),"
        "        s.dataset.drawnView, s.dataset.view];")
    return size == box and drawn == view


def resize_step(driver, tag, size):
    """A smaller window: the drawing is sized to its box again and drawn again there, the
    pattern fitted to it, and a click still lands on the line."""
    click_entry(driver, f'#pattern-list li[data-name="ws-{tag}.KSP"]')
    wait_for(driver, lambda d: text_of(d, "pattern-name") == f"ws-{tag}.KSP", f"{tag}: ws-{tag}.KSP opens again")
    driver.find_element("id", "zoom-fit").click()
    wait_for(driver, pattern_drawn, f"{tag}: the pattern is drawn fitted")
    before = view_box(driver)
    driver.set_window_size(size[0] - 150, size[1] - 80)
    wait_for(driver, lambda d: view_box(d) != before and pattern_drawn(d),
             f"{tag}: the drawing follows a smaller window")
    canvas_fills(driver, tag + " made smaller", "pattern-box", "pattern-work", large=False)
    menus_step(driver, tag + " made smaller")
    pointer_to(ActionChains(driver), pattern_where(driver, 90, 5)).click().perform()
    wait_for(driver, lambda d: text_of(d, "shape-index") == "", f"{tag}: a click on nothing clears the selection")
    pointer_to(ActionChains(driver), pattern_where(driver, 70, 70)).click().perform()
    wait_for(driver, lambda d: text_of(d, "shape-index") == "0",
             f"{tag}: in the smaller window a click on the line selects it")
    driver.set_window_size(*size)
    wait_for(driver, pattern_drawn, f"{tag}: the drawing follows the window back")


# Every tool of a menu's panel: whether the window shows it and a press at its middle
# reaches it (nothing over it, nothing cut off by the window's edge).
MENU_TOOLS_REACHED = """
const panel = arguments[0].querySelector('.menu-panel');
const p = panel.getBoundingClientRect();
const inside = p.left >= 0 && p.top >= 0 && p.right <= innerWidth && p.bottom <= innerHeight;
const missed = [...panel.querySelectorAll('button, input, select')].filter((tool) => {
  const r = tool.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return !(hit && (hit === tool || tool.contains(hit) || hit.contains(tool) && hit.tagName === 'LABEL'));
}).map((tool) => tool.id);
return [inside, missed, [p.left, p.top, p.right, p.bottom]];"""


def menus_step(driver, tag):
    """Each menu of the pattern's tools opens on a click of its name over the canvas, its
    tools all within the window and reachable; Escape closes it, so does a press on the
    canvas; one menu open at a time."""
    menus = driver.find_elements("css selector", "#pattern-tools details.menu")
    check(len(menus) == 4, f"{tag}: the pattern's tools have 4 menus")
    for menu in menus:
        name = menu.find_element("css selector", "summary")
        name.click()
        wait_for(driver, lambda d: menu.get_attribute("open") is not None, f"{tag}: the menu {name.text} opens")
        inside, missed, box = driver.execute_script(MENU_TOOLS_REACHED, menu)
        check(inside and not missed, f"{tag}: the menu {name.text} at {box} in the window, its tools reached"
              f" (missed: {missed})")
        check(sum(m.get_attribute("open") is not None for m in menus) == 1, f"{tag}: one menu open at a time")
        name.send_keys(Keys.ESCAPE)
        wait_for(driver, lambda d: menu.get_attribute("open") is None, f"{tag}: Escape closes {name.text}")
    menus[-1].find_element("css selector", "summary").click()
    wait_for(driver, lambda d: menus[-1].get_attribute("open") is not None, f"{tag}: the last menu opens again")
    box = rect(driver, "pattern-box")
    pointer_to(ActionChains(driver), (round(box[0] + 10), round(box[3] - 10))).click().perform()
    wait_for(driver, lambda d: menus[-1].get_attribute("open") is None, f"{tag}: a press on the canvas closes it")


def panels_step(driver, tag):
    """Folding a panel gives its room to the one below; hiding the catalogue gives it to
    the canvas; all of it comes back."""
    shape = rect(driver, "shape-panel")
    definition = rect(driver, "definition-pane")
    click(driver, 'button[data-fold="shape-panel"]')
    wait_for(driver, lambda d: rect(d, "definition-pane")[1] < definition[1] - 20,
             f"{tag}: the folded shape panel gives its room to the definition")
    check(rect(driver, "shape-panel")[3] - rect(driver, "shape-panel")[1] < (shape[3] - shape[1]) / 2,
          f"{tag}: the shape panel is folded to its heading: {rect(driver, 'shape-panel')}")
    click(driver, 'button[data-fold="shape-panel"]')
    wait_for(driver, lambda d: abs(rect(d, "definition-pane")[1] - definition[1]) < 1,
             f"{tag}: the shape panel unfolds")
    canvas = rect(driver, "pattern-svg")
    click(driver, "#toggle-catalogue")
    wait_for(driver, lambda d: rect(d, "pattern-svg")[2] - rect(d, "pattern-svg")[0] > canvas[2] - canvas[0] + 100
             and pattern_drawn(d), f"{tag}: without the catalogue the canvas is wider")
    check(not driver.find_element("id", "catalogue-pane").is_displayed(), f"{tag}: the catalogue is hidden")
    click(driver, "#toggle-catalogue")
    wait_for(driver, lambda d: driver.find_element("id", "catalogue-pane").is_displayed() and pattern_drawn(d),
             f"{tag}: the catalogue is back")


def preview_steps(driver, tag):
    click_entry(driver, '#definition-list li[data-name="zigzag.KZS"]')
    wait_for(driver, lambda d: previews(d) > 0, f"{tag}: the preview is drawn")
    driver.find_element("id", "preview-fit").click()
    # A path drawn by hand, ended by a double-click on its last point.
    driver.find_element("id", "draw-path").click()
    points = [(100, 60), (300, 200), (520, 90)]
    before = previews(driver)
    for p in points[:-1]:
        pointer_to(ActionChains(driver), where(driver, "preview-svg", *p)).click().perform()
    person_double_click(driver, where(driver, "preview-svg", *points[-1]))
    wait_for(driver, lambda d: previews(d) > before and len(handles(d, "preview-svg")) == 3,
             f"{tag}: a double-click ends the hand-drawn path: {handles(driver, 'preview-svg')}")
    check(text_of(driver, "draw-path") == "Draw a path", f"{tag}: drawing has ended")
    check(selected_text(driver) == "", f"{tag}: no text is selected: {selected_text(driver)!r}")
    # The preview is shown at its panel's width: a pixel may hold more than a unit.
    drawn = handles(driver, "preview-svg")
    reach = 0.5 / drawing_units(driver, "preview-svg") + 0.5
    check(len(drawn) == 3 and all(abs(a - b) <= reach for p, q in zip(drawn, points) for a, b in zip(p, q)),
          f"{tag}: the path's points land where aimed: {drawn}")
    # A double-click on the middle vertex removes it.
    before = previews(driver)
    person_double_click(driver, where(driver, "preview-svg", *drawn[1]))
    wait_for(driver, lambda d: previews(d) > before and len(handles(d, "preview-svg")) != 3,
             f"{tag}: the double-click on a vertex is answered")
    check(handles(driver, "preview-svg") == [drawn[0], drawn[2]],
          f"{tag}: a double-click on a vertex removes it: {handles(driver, 'preview-svg')}")
    check(selected_text(driver) == "", f"{tag}: no text is selected: {selected_text(driver)!r}")
    # The SVG download: a path per run of the line, not one per segment.
    driver.execute_script(
        "window.blobs = []; const make = URL.createObjectURL;"
        "URL.createObjectURL = (b) => { window.blobs.push(b); return make(b); };")
    driver.find_element("id", "download-svg").click()
    wait_for(driver, lambda d: status_text(d).startswith("Downloaded the SVG"), f"{tag}: the SVG is downloaded")
    picture = driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; window.blobs[0].text().then(done);")
    lines = int(driver.find_element("id", "preview-svg").get_attribute("data-lines"))
    paths = picture.count("<path")
    check(lines >= 20 and paths * 4 <= lines,
          f"{tag}: the SVG holds {paths} paths for the preview's {lines} lines")
    # A refusal of a field, then a valid value: the refusal goes.
    field = driver.find_element("id", "length-base")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("1")
    wait_for(driver, lambda d: status_is_error(d) and "lengthBase" in status_text(d),
             f"{tag}: lengthBase 1 is refused")
    before = previews(driver)
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("100")
    wait_for(driver, lambda d: previews(d) > before, f"{tag}: lengthBase 100 is previewed")
    check(not status_is_error(driver) and "lengthBase" not in status_text(driver),
          f"{tag}: the refusal is gone once the value is valid: {status_text(driver)!r}")


def preview_drawn(driver):
    """The preview's box size, when the drawing has that size and the library's last
    drawing was made at it; else None."""
    return driver.execute_script(
        "const s = document.getElementById('preview-svg'); const b = s.parentElement;"
        "const size = Math.round(b.clientWidth) + 'x' + Math.round(b.clientHeight);"
        "const [, , w, h] = (s.getAttribute('viewBox') || '0 0 1 1').split(' ').map(Number);"
        "const shaped = Math.abs(w / h - b.clientWidth / b.clientHeight) < 0.01;"
        "return s.dataset.size === size && s.dataset.drawnSize === size && shaped ? size : null;")


def preview_fills(driver, tag):
    """The preview takes its panel's width and the height down to its result line, as a
    person sees it: along the box's middle row from the panel's border inwards, and up
    from the result line along its middle column, the first pixel that is not white is the
    box's outline; the drawing is the box's size, drawn there by the library."""
    wait_for(driver, preview_drawn, f"{tag}: the preview is drawn at its box's size")
    width, height, pixel = png_pixels(driver.get_screenshot_as_png())
    left, top, right, bottom = [round(v) for v in rect(driver, "definition-pane")]
    cl, ct, cr, cb = driver.execute_script(
        "const r = document.getElementById('preview-svg').parentElement.getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom];")
    result = rect(driver, "preview-result")
    row, column = round((ct + cb) / 2), round((cl + cr) / 2)
    found = [first_mark(pixel, [(x, row) for x in range(left + 2, column)]),
             first_mark(pixel, [(x, row) for x in range(right - 3, column, -1)]),
             first_mark(pixel, [(column, y) for y in range(round(result[1]), row, -1)])]
    edges = [cl - 1, cr, cb]   # the box's outline, just outside it
    fills = all(f is not None for f in found) and all(
        abs(f[i] - e) <= 2 for f, e, i in zip(found, edges, (0, 0, 1)))
    check(fills and cl - left <= 14 and right - cr <= 14 and result[1] - cb <= 12,
          f"{tag}: the preview fills its panel {left, top, right, bottom} to the result line at "
          f"{round(result[1])}: edges seen at {found}, the box at {[round(v) for v in (cl, ct, cr, cb)]}")
    check(cb - ct >= 100 and cr - cl >= 250 and in_window((cl, ct, cr, cb), width, height),
          f"{tag}: the preview is {round(cr - cl)}x{round(cb - ct)} in the window")


def fields_and_preview(driver, tag, where_from):
    """The definition's fields and its preview seen together in the window, the fields'
    part scrolled to its top, no panel folded: each field whole inside the part shown,
    and the preview's box holds the line's dark pixels."""
    if text_of(driver, "definition-name") != "zigzag.KZS":
        count = previews(driver)
        click_entry(driver, '#definition-list li[data-name="zigzag.KZS"]')
        wait_for(driver, lambda d: text_of(d, "definition-name") == "zigzag.KZS" and previews(d) > count,
                 f"{tag}: zigzag.KZS opens again")
    driver.execute_script("document.querySelector('#definition-pane > .panel-scroll').scrollTop = 0")
    shown = driver.execute_script(
        "const part = document.querySelector('#definition-pane > .panel-scroll').getBoundingClientRect();"
        "return ['def-start', 'def-middle', 'def-end', 'def-comment', 'def-width'].filter((id) => {"
        "  const r = document.getElementById(id).getBoundingClientRect();"
        "  return !(r.top >= part.top && r.bottom <= part.bottom && r.bottom <= innerHeight && r.height > 0); });")
    check(shown == [], f"{tag}: in the {where_from} the definition's fields are seen whole; not: {shown}")
    width, height, pixel = png_pixels(driver.get_screenshot_as_png())
    cl, ct, cr, cb = [round(v) for v in driver.execute_script(
        "const r = document.getElementById('preview-svg').parentElement.getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom];")]
    dark = sum(1 for x in range(max(0, cl), min(width, cr), 2) for y in range(max(0, ct), min(height, cb), 2)
               if sum(pixel(x, y)) < 3 * 150)
    check(in_window((cl, ct, cr, cb), width, height) and cb - ct >= 100 and dark > 30,
          f"{tag}: in the {where_from} the preview is seen beside the fields: "
          f"{[cl, ct, cr, cb]}, {dark} dark pixels")


def preview_resize_step(driver, tag, size):
    """A smaller window: the preview follows its box and the library draws it again at the
    new size; a vertex dragged there lands under the pointer; and back."""
    before = preview_drawn(driver)
    view = driver.find_element("id", "preview-svg").get_attribute("data-view")
    count = previews(driver)
    driver.set_window_size(size[0] - 150, size[1] - 80)
    wait_for(driver, lambda d: preview_drawn(d) not in (None, before) and previews(d) > count,
             f"{tag}: the preview is drawn again at the smaller window's size (was {before})")
    preview_fills(driver, tag + " made smaller")
    drawn = handles(driver, "preview-svg")
    start = where(driver, "preview-svg", *drawn[0])
    left, top, right, bottom = driver.execute_script(
        "const r = document.getElementById('preview-svg').getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom];")
    target = (round(left + (right - left) * 0.3), round(top + (bottom - top) * 0.7))
    count = previews(driver)
    chain = pointer_to(ActionChains(driver), start).click_and_hold()
    for k in range(1, 6):
        chain.w3c_actions.pointer_action.move_to_location(
            round(start[0] + (target[0] - start[0]) * k / 5), round(start[1] + (target[1] - start[1]) * k / 5))
    chain.release().perform()
    wait_for(driver, lambda d: previews(d) > count and handles(d, "preview-svg")[0] != drawn[0],
             f"{tag}: the dragged vertex is drawn again")
    aimed = driver.execute_script(
        "const s = document.getElementById('preview-svg');"
        "const p = new DOMPoint(arguments[0], arguments[1]).matrixTransform(s.getScreenCTM().inverse());"
        "return [p.x, p.y];", *target)
    moved = handles(driver, "preview-svg")[0]
    reach = 0.5 / drawing_units(driver, "preview-svg") + 0.5
    check(all(abs(a - b) <= reach for a, b in zip(moved, aimed)),
          f"{tag}: in the smaller window the vertex lands at the pointer: {moved}, aimed {aimed}")
    count = previews(driver)
    driver.set_window_size(*size)
    wait_for(driver, lambda d: preview_drawn(d) == before and previews(d) > count,
             f"{tag}: the preview is drawn again at the window's size")
    back = driver.find_element("id", "preview-svg").get_attribute("data-view")
    check(all(abs(float(a) - float(b)) < 0.01 for a, b in zip(back.split(","), view.split(","))),
          f"{tag}: the window's size again shows the view it showed: {back}, was {view}")
    # The panel above folded: the preview grows with the room its panel gains.
    tall = lambda d: preview_drawn(d) and int(preview_drawn(d).split("x")[1]) > int(before.split("x")[1]) + 30  # noqa: E731
    click(driver, 'button[data-fold="shape-panel"]')
    wait_for(driver, tall, f"{tag}: the preview grows with its panel (was {before}, now {preview_drawn(driver)})")
    preview_fills(driver, tag + " with the shape panel folded")
    click(driver, 'button[data-fold="shape-panel"]')
    wait_for(driver, lambda d: preview_drawn(d) == before, f"{tag}: the preview is its size again")


def convert_step(driver, tag):
    click_entry(driver, '#definition-list li[data-name="broken.KZS"]')
    wait_for(driver, lambda d: "read-only" in d.find_element("id", "definition-flags").text,
             f"{tag}: broken.KZS opens read-only")
    click(driver, "#convert-definition")
    wait_for(driver, lambda d: "would be lost" in text_of(d, "dialog-text"), f"{tag}: converting asks")
    for button in ("dialog-ok", "dialog-cancel"):
        left, top, right, bottom = rect(driver, button)
        size = driver.execute_script("return [innerWidth, innerHeight]")
        check(in_window((left, top, right, bottom), *size) and right > left,
              f"{tag}: the question's {button} lies inside the window: {[left, top, right, bottom]}")
    lost = text_of(driver, "dialog-text")
    lines = lost.split("\n")[1:]
    check(any("EDN=" in line for line in lines)
          and not any(line.startswith(("START=", "COMMENT=", "HABA=")) for line in lines),
          f"{tag}: only what would be lost is listed: {lost!r}")
    driver.find_element("id", "dialog-cancel").click()


def scene_steps(driver, tag):
    name = driver.find_element("id", "new-scene-name")
    name.clear()
    name.send_keys(f"plain-{tag}")
    driver.find_element("id", "new-scene").click()
    if dialog_open(driver):
        driver.find_element("id", "dialog-ok").click()   # leave the scene before
    if not wait_for(driver, lambda d: text_of(d, "scene-name") == f"plain-{tag}.json",
                    f"{tag}: a scene named without .json gets it"):
        name.clear()
        name.send_keys(f"plain-{tag}.json")
        driver.find_element("id", "new-scene").click()
        wait_for(driver, lambda d: text_of(d, "scene-name") == f"plain-{tag}.json", f"{tag}: a scene")
    label = driver.find_element("css selector", "#scene-calls li .call-label").text
    numbered = driver.execute_script(
        "return getComputedStyle(document.getElementById('scene-calls')).listStyleType;")
    check(not (numbered != "none" and label[:1].isdigit()),
          f"{tag}: the calls are numbered once: {numbered} + {label!r}")
    wait_for(driver, lambda d: int(d.find_element("id", "scene-svg").get_attribute("data-lines") or 0) > 0,
             f"{tag}: the scene is drawn")
    vertices = handles(driver, "scene-svg")
    draws = int(driver.find_element("id", "scene-svg").get_attribute("data-draws"))
    person_double_click(driver, where(driver, "scene-svg", *vertices[1]))
    wait_for(driver, lambda d: int(d.find_element("id", "scene-svg").get_attribute("data-draws")) > draws
             and len(handles(d, "scene-svg")) != len(vertices),
             f"{tag}: the double-click on a scene vertex is answered")
    check(handles(driver, "scene-svg") == vertices[:1] + vertices[2:],
          f"{tag}: a double-click on a scene vertex removes it: {handles(driver, 'scene-svg')}")
    check(selected_text(driver) == "", f"{tag}: no text is selected: {selected_text(driver)!r}")


def downloaded_bytes(driver, button, what):
    """The bytes of the blob the button's download makes."""
    driver.execute_script(
        "window.blobs = []; const make = URL.createObjectURL;"
        "URL.createObjectURL = (b) => { window.blobs.push(b); return make(b); };")
    driver.find_element("id", button).click()
    wait_for(driver, lambda d: d.execute_script("return window.blobs.length") > 0, what)
    data = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "window.blobs[0].arrayBuffer().then((b) => {"
        "  let s = ''; for (const c of new Uint8Array(b)) s += String.fromCharCode(c); done(btoa(s)); });")
    return base64.b64decode(data)


def unsaved_scene_steps(driver, tag, tool, folder):
    """The scene edited above and never saved: its downloads and trace are enabled, of that
    state, with "unsaved" beside them; saved, the file draws the same bytes."""
    name = f"plain-{tag}.json"
    mark = lambda d: d.execute_script(  # noqa: E731
        "const m = document.getElementById('scene-unsaved'); return m && !m.hidden && m.textContent")
    wait_for(driver, lambda d: mark(d) == "unsaved", f"{tag}: \"unsaved\" is said beside the downloads")
    check(not driver.find_element("id", "scene-png").get_attribute("disabled")
          and not driver.find_element("id", "scene-trace").get_attribute("disabled"),
          f"{tag}: the downloads and the trace of the unsaved scene are enabled")
    picture = {}
    for button, fmt in (("scene-png", "png"), ("scene-svg-download", "svg")):
        picture[fmt] = downloaded_bytes(driver, button, f"{tag}: the unsaved scene's {fmt} is downloaded")
        wait_for(driver, lambda d: "unsaved scene" in status_text(d), f"{tag}: the {fmt} is said to be the unsaved scene's")
    check(not os.path.exists(os.path.join(folder, name)), f"{tag}: nothing is written to the folder")
    driver.find_element("id", "scene-trace").click()
    wait_for(driver, lambda d: "trace of the unsaved scene" in status_text(d), f"{tag}: the unsaved scene is traced")
    click(driver, "#scene-save")
    if dialog_open(driver):
        driver.find_element("id", "dialog-ok").click()
    wait_for(driver, lambda d: os.path.exists(os.path.join(folder, name)) and not mark(d),
             f"{tag}: the scene is saved and no longer marked unsaved")
    for fmt, data in picture.items():
        drawn = subprocess.run([tool, "render", os.path.join(folder, name), "-o", "-", "--format", fmt],
                               capture_output=True, check=False).stdout
        check(len(data) > 100 and data == drawn,
              f"{tag}: the unsaved {fmt} ({len(data)} bytes) is what the saved file draws ({len(drawn)})")


def pattern_steps(driver, tag):
    field = driver.find_element("id", "new-pattern-name")
    field.clear()
    field.send_keys(f"ws-{tag}")
    driver.find_element("id", "new-pattern").click()
    if dialog_open(driver):
        driver.find_element("id", "dialog-ok").click()   # leave the pattern before
    wait_for(driver, lambda d: text_of(d, "pattern-name") == f"ws-{tag}.KSP", f"{tag}: a new pattern")
    # A line from corner to corner, drawn with L, then selected.
    # The keys go to the pane last worked in: a click on the drawing's empty corner first.
    pointer_to(ActionChains(driver), pattern_where(driver, 90, 5)).click().perform()
    ActionChains(driver).send_keys("l").perform()
    for point in ((0, 0), (100, 100)):
        pointer_to(ActionChains(driver), pattern_where(driver, *point)).click().perform()
    wait_for(driver, lambda d: status_text(d) == "Added a line as shape 0", f"{tag}: a line is added")
    pointer_to(ActionChains(driver), pattern_where(driver, 50, 50)).click().perform()
    wait_for(driver, lambda d: text_of(d, "shape-index") == "0", f"{tag}: the new line is selected")
    width = driver.find_element("id", "shape-width")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", width)
    width.send_keys(Keys.CONTROL, "a")
    width.send_keys("6", Keys.ENTER)
    wait_for(driver, lambda d: status_text(d) == "Applied to shape 0", f"{tag}: Enter applies the width")
    check(driver.execute_script("return document.activeElement.id") == "pattern-svg",
          f"{tag}: the drawing has the focus after Enter")
    ActionChains(driver).send_keys("b").perform()
    wait_for(driver, lambda d: "new Bézier" in status_text(d), f"{tag}: B then starts a Bézier")
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
    # Ctrl+S of the open file saves it: the first makes the file, the second replaces it
    # without asking again.
    for time in ("first", "second"):
        driver.execute_script("document.getElementById('status').textContent = ''")
        ActionChains(driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
        wait_for(driver, lambda d: status_text(d).startswith("Saved") or dialog_open(d),
                 f"{tag}: Ctrl+S is answered ({time})")
        check(not dialog_open(driver) and status_text(driver).startswith("Saved"),
              f"{tag}: the {time} Ctrl+S saves without asking: {status_text(driver)!r}")
        if dialog_open(driver):
            driver.find_element("id", "dialog-cancel").click()
    # A file of the folder: the first Ctrl+S asks to replace it, once; the next does not.
    click_entry(driver, '#pattern-list li[data-name="wave.KSP"]')
    if dialog_open(driver):
        driver.find_element("id", "dialog-ok").click()
    wait_for(driver, lambda d: text_of(d, "pattern-name") == "wave.KSP", f"{tag}: wave.KSP opens")
    pointer_to(ActionChains(driver), pattern_where(driver, 90, 5)).click().perform()
    ActionChains(driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
    wait_for(driver, dialog_open, f"{tag}: the first Ctrl+S of wave.KSP asks to replace it")
    driver.find_element("id", "dialog-ok").click()
    wait_for(driver, lambda d: status_text(d).startswith("Saved"), f"{tag}: wave.KSP is saved")
    driver.execute_script("document.getElementById('status').textContent = ''")
    ActionChains(driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
    wait_for(driver, lambda d: status_text(d).startswith("Saved") or dialog_open(d),
             f"{tag}: the next Ctrl+S of wave.KSP is answered")
    check(not dialog_open(driver) and status_text(driver).startswith("Saved"),
          f"{tag}: the next Ctrl+S of wave.KSP saves without asking again: {status_text(driver)!r}")
    if dialog_open(driver):
        driver.find_element("id", "dialog-cancel").click()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="studio-workspace-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    process, url = start_studio(args.tool, folder)
    driver = make_driver()
    try:
        for size in SIZES:
            tag = f"{size[0]}x{size[1]}"
            driver.set_window_size(*size)
            driver.get(url)
            wait_for(driver, lambda d: d.find_elements("css selector", '#definition-list li[data-name="zigzag.KZS"]')
                     and d.find_element("id", "scene-list").get_attribute("data-loaded"),
                     f"{tag}: the catalogue and the scenes are listed")
            before_any_pattern(driver, tag)
            preview_steps(driver, tag)
            preview_fills(driver, tag)
            fields_and_preview(driver, tag, "pattern tab")
            preview_resize_step(driver, tag, size)
            seen_in_window(driver, tag, "the preview's work")
            convert_step(driver, tag)
            seen_in_window(driver, tag, "converting")
            scene_steps(driver, tag)
            canvas_fills(driver, tag, "scene-box", "scene-work")
            fields_and_preview(driver, tag, "scene tab")
            seen_in_window(driver, tag, "the scene's work")
            unsaved_scene_steps(driver, tag, args.tool, folder)
            pattern_steps(driver, tag)
            # The pattern's tools leave the canvas most of the window's height.
            canvas_fills(driver, tag, "pattern-box", "pattern-work", tall=0.6)
            fields_and_preview(driver, tag, "pattern's work")
            menus_step(driver, tag)
            seen_in_window(driver, tag, "the pattern's work")
            resize_step(driver, tag, size)
            panels_step(driver, tag)
            seen_in_window(driver, tag, "folding the panels")
    finally:
        driver.quit()
        stop_studio(process)
        shutil.rmtree(work, ignore_errors=True)
    return outcome("failures")


if __name__ == "__main__":
    sys.exit(main())
