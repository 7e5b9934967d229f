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
preview's SVG download holds a path per run of the line, not one per segment; the status
line and the catalogue stay in the window when the page is scrolled; the scene's
downloads and trace of an edited scene not yet saved are of that state, said "unsaved"
beside them, the bytes filigra render draws of the file once it is saved.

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
                             start_studio, status_text, stop_studio, text_of, wait_for)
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
    """The window's pixel of a pattern point (the drawing is 480 pixels of its own)."""
    (ox, oy, sx, sy), (left, top, width, height) = driver.execute_script(
        "const s = document.getElementById('pattern-svg');"
        "const r0 = s.getBoundingClientRect();"
        "if (r0.top < 0 || r0.bottom > innerHeight) s.scrollIntoView({block: 'center'});"
        "const r = s.getBoundingClientRect();"
        "return [s.dataset.view.split(',').map(Number), [r.left, r.top, r.width, r.height]];")
    return (round(left + (x * sx / 100 + ox) * width / 480),
            round(top + (y * sy / 100 + oy) * height / 480))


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
    options = [o.text for o in driver.find_elements("css selector", "#seam-with option")]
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
    left, top, right, bottom = box[:4]
    middle = (round((left + right) / 2), round((top + bottom) / 2))
    if 0 <= middle[0] < box[4] and 0 <= middle[1] < box[5]:
        pointer_to(ActionChains(driver), middle).click().perform()
    else:
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()   # out of reach: the tests go on
    wait_for(driver, lambda d: d.find_element("id", "help").get_attribute("open") is None,
             f"{tag}: Close closes the shortcuts")


def in_view_when_scrolled(driver, tag):
    """The status line and the catalogue stay in the window with the panes scrolled to their
    end (the page itself, or what scrolls in it)."""
    boxes = driver.execute_script(
        "const main = document.querySelector('main');"
        "window.scrollTo(0, 1e6); main.scrollTo(0, 1e6);"
        "const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();"
        "  return [r.top, r.bottom]; };"
        "return [scrollY + main.scrollTop, innerHeight, box('status'), box('catalogue-pane')];")
    scrolled, height, status, catalogue = boxes
    check(scrolled > 0, f"{tag}: the page scrolls ({scrolled} pixels)")
    check(0 <= status[0] and status[1] <= height, f"{tag}: the status line stays in the window: {status}")
    check(0 <= catalogue[0] < height / 4 and catalogue[1] <= height,
          f"{tag}: the catalogue stays in the window: {catalogue} of {height}")
    driver.execute_script("window.scrollTo(0, 0); document.querySelector('main').scrollTo(0, 0)")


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
    # A double-click on the middle vertex removes it.
    before = previews(driver)
    person_double_click(driver, where(driver, "preview-svg", 300, 200))
    wait_for(driver, lambda d: previews(d) > before and len(handles(d, "preview-svg")) != 3,
             f"{tag}: the double-click on a vertex is answered")
    check(handles(driver, "preview-svg") == [[100, 60], [520, 90]],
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


def convert_step(driver, tag):
    click_entry(driver, '#definition-list li[data-name="broken.KZS"]')
    wait_for(driver, lambda d: "read-only" in d.find_element("id", "definition-flags").text,
             f"{tag}: broken.KZS opens read-only")
    click(driver, "#convert-definition")
    wait_for(driver, lambda d: "would be lost" in text_of(d, "dialog-text"), f"{tag}: converting asks")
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
            in_view_when_scrolled(driver, tag)
            preview_steps(driver, tag)
            convert_step(driver, tag)
            scene_steps(driver, tag)
            unsaved_scene_steps(driver, tag, args.tool, folder)
            pattern_steps(driver, tag)
    finally:
        driver.quit()
        stop_studio(process)
        shutil.rmtree(work, ignore_errors=True)
    return outcome("failures")


if __name__ == "__main__":
    sys.exit(main())
