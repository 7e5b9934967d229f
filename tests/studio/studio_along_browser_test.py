#!/usr/bin/python3
"""Lines along an SVG drawing in the preview, in headless Chromium with real pointer events,
at 1400x900 and 1024x700, each size on a fresh page.

A drawing of three paths (tests/data/studio/along.svg): all three drawn along at once, each
named by its id or its paint; its curve kept finer than whole units; a click on a path on
the preview takes it out and back; a curve of many points has no handles and a drag moves
it as a whole; the handles of a short line are rings the line is seen through (its pixels);
the SVG download holds one path for each part of the line. A drawing of more than 2000
lines, zoomed in, is painted on the canvas at the library's larger scale where its paths
lie (its pixels).

Usage: studio_along_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns --drawing along.svg
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (check, click_entry, make_driver, outcome, png_pixels,  # noqa: E402
                             start_studio, status_text, stop_studio, wait_for)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

SIZES = ((1400, 900), (1024, 700))
# The handles' fill before they became rings: a handle that hides the line shows it.
OLD_HANDLE_GREY = (153, 153, 153)


def pointer_to(chain, position):
    chain.w3c_actions.pointer_action.move_to_location(*position)
    return chain


def where(driver, x, y):
    """The window's pixel of a point of the preview's plane, the preview brought into view."""
    return driver.execute_script(
        "const s = document.getElementById('preview-svg');"
        "const r0 = s.getBoundingClientRect();"
        "if (r0.top < 0 || r0.bottom > innerHeight) s.scrollIntoView({block: 'center'});"
        "const p = s.createSVGPoint(); p.x = arguments[0]; p.y = arguments[1];"
        "const q = p.matrixTransform(s.getScreenCTM());"
        "return [q.x, q.y];", x, y)


def at(driver, x, y):
    return tuple(round(v) for v in where(driver, x, y))


def previews(driver):
    return int(driver.find_element("id", "preview-svg").get_attribute("data-previews") or 0)


def previewed(driver, before, lines):
    svg = driver.find_element("id", "preview-svg")
    return previews(driver) > before and svg.get_attribute("data-previewed-lines") == str(lines)


def guides(driver):
    """The preview's lines: [name, drawn along, [[x, y], ...]] each."""
    return driver.execute_script(
        "return [...document.querySelectorAll('#preview-svg polyline.path-line[data-line]')]"
        ".map(p => [p.dataset.name || null, !p.classList.contains('off'),"
        " p.getAttribute('points').split(' ').map(q => q.split(',').map(Number))])")


def handles(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#preview-svg circle.vertex')]"
        ".map(c => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))])")


def listed(driver):
    """The list's rows: [text, ticked] each."""
    return driver.execute_script(
        "return [...document.querySelectorAll('#svg-path label')]"
        ".map(l => [l.textContent.trim(), l.querySelector('input').checked])")


def downloaded_svg(driver):
    driver.execute_script(
        "window.blobs = []; const make = URL.createObjectURL;"
        "URL.createObjectURL = (b) => { window.blobs.push(b); return make(b); };")
    driver.find_element("id", "download-svg").click()
    wait_for(driver, lambda d: status_text(d).startswith("Downloaded the SVG"), "the SVG is downloaded")
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; window.blobs[0].text().then(done);")


def drawing_steps(driver, drawing, tag):
    before = previews(driver)
    click_entry(driver, '#definition-list li[data-name="zigzag.KZS"]')
    wait_for(driver, lambda d: previews(d) > before, f"{tag}: zigzag.KZS is previewed")
    before = previews(driver)
    driver.find_element("id", "svg-file").send_keys(drawing)
    wait_for(driver, lambda d: previewed(d, before, 3), f"{tag}: all three paths are drawn along")
    names = [name for name, _, _ in guides(driver)]
    check(names == ["stem", "stroke #c03030", "fill #3060c0"], f"{tag}: the paths' names: {names}")
    rows = listed(driver)
    check([text.split(" (")[0] for text, _ in rows] == names and all(on for _, on in rows),
          f"{tag}: the list names them all, ticked: {rows}")
    stem = guides(driver)[0][2]
    check(any(x != round(x) or y != round(y) for x, y in stem),
          f"{tag}: the curve's points are finer than whole units")
    # Only the straight line has handles (the curve and the circle are many close points).
    check(handles(driver) == [[60, 40], [260, 40]], f"{tag}: handles on the short line only: {handles(driver)}")
    svg = driver.find_element("id", "preview-svg")
    check(svg.get_attribute("data-canvas") == "0", f"{tag}: drawn as SVG")

    # The handle is a ring: at its middle the line's own pixels are seen, not the handle.
    driver.execute_script("document.getElementById('preview-svg').scrollIntoView({block: 'center'})")
    width, height, pixel = png_pixels(svg.screenshot_as_png)
    rect = svg.rect
    hx, hy = where(driver, 160, 40)
    column = [pixel(round(hx - rect["x"]), round(hy - rect["y"]) + dy) for dy in range(-20, 21)]
    drawn = [p for p in column if sum(p[:3]) < 300]
    hx, hy = where(driver, 60, 40)
    middle = pixel(round(hx - rect["x"]), round(hy - rect["y"]))
    check(tuple(middle[:3]) != OLD_HANDLE_GREY, f"{tag}: the handle's middle shows what is under it: {middle}")
    check(drawn, f"{tag}: the line is drawn along the red path ({len(drawn)} dark pixels across it)")

    # A click on the red path takes it out; another brings it back.
    before = previews(driver)
    pointer_to(ActionChains(driver), at(driver, 160, 40)).click().perform()
    wait_for(driver, lambda d: previewed(d, before, 2), f"{tag}: a click takes the path out")
    check([on for _, on, _ in guides(driver)] == [True, False, True]
          and [on for _, on in listed(driver)] == [True, False, True],
          f"{tag}: the red path is out, on the preview and in the list")
    check("stroke #c03030: not drawn along" in status_text(driver), f"{tag}: said: {status_text(driver)}")
    check(handles(driver) == [], f"{tag}: a path taken out has no handles")
    before = previews(driver)
    pointer_to(ActionChains(driver), at(driver, 160, 40)).click().perform()
    wait_for(driver, lambda d: previewed(d, before, 3), f"{tag}: another click brings it back")
    # Two quick clicks (a double-click) take it out and back, and add no vertex.
    before = previews(driver)
    pointer_to(ActionChains(driver), at(driver, 160, 40)).double_click().perform()
    wait_for(driver, lambda d: previewed(d, before, 3) and all(on for _, on in listed(d)),
             f"{tag}: a double-click leaves the path drawn along")
    check(guides(driver)[1][2] == [[60, 40], [260, 40]], f"{tag}: and adds no vertex: {guides(driver)[1][2]}")

    # A drag on the curve moves it as a whole, by the pointer's way.
    stem = guides(driver)[0][2]
    grab = stem[len(stem) // 2]
    start = at(driver, *grab)
    per_pixel = driver.execute_script(
        "const s = document.getElementById('preview-svg');"
        "return s.viewBox.baseVal.width / s.getBoundingClientRect().width;")
    before = previews(driver)
    chain = pointer_to(ActionChains(driver), start).click_and_hold()
    for step in range(1, 5):
        pointer_to(chain, (start[0] + 10 * step, start[1] + 5 * step))
    chain.release().perform()
    wait_for(driver, lambda d: previews(d) > before and guides(d)[0][2] != stem, f"{tag}: the curve is moved")
    moved = guides(driver)[0][2]
    shifts = {(round(b[0] - a[0], 6), round(b[1] - a[1], 6)) for a, b in zip(stem, moved)}
    check(len(moved) == len(stem) and len(shifts) == 1, f"{tag}: every point moved alike: {sorted(shifts)[:3]}")
    dx, dy = next(iter(shifts))
    check(abs(dx - 40 * per_pixel) <= per_pixel and abs(dy - 20 * per_pixel) <= per_pixel,
          f"{tag}: moved by the pointer's way: ({dx}, {dy}) for (40, 20) pixels of {per_pixel}")
    check(guides(driver)[1][2] == [[60, 40], [260, 40]], f"{tag}: the other paths stay")

    # The SVG download: a path for each part of the line, not one for each segment.
    picture = downloaded_svg(driver)
    lines = int(svg.get_attribute("data-lines"))
    paths = picture.count("<path")
    check(lines >= 100 and 3 <= paths <= PARTS, f"{tag}: the SVG holds {paths} paths for {lines} lines")


# The download's paths: one for each part of the line the library draws in one stroke.
PARTS = 3


def handle_limit_steps(driver, work, tag):
    """Handles on a line of at most 300 vertices, none on one of 301: a zigzag whose
    vertices stand far apart on the screen, so that only their number decides."""
    for count in (300, 301):
        points = " ".join(f"{'M' if i == 0 else 'L'} {i} {1000 * (i % 2)}" for i in range(count))
        drawing = os.path.join(work, f"zigzag-{count}.svg")
        with open(drawing, "w", encoding="ascii") as file:
            file.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{count}" height="1000">'
                       f'<path id="z" d="{points}" stroke="black" fill="none"/></svg>')
        before = previews(driver)
        driver.find_element("id", "svg-file").send_keys(drawing)
        wait_for(driver, lambda d: previewed(d, before, 1), f"{tag}: the {count}-vertex zigzag is drawn along")
        expected = count if count <= 300 else 0
        check(len(handles(driver)) == expected,
              f"{tag}: a line of {count} vertices has {len(handles(driver))} handles (expected {expected})")


def canvas_steps(driver, work, tag):
    """More than 2000 lines, zoomed in: painted on the canvas at the library's scale."""
    rows = [20 + 30 * i for i in range(8)]
    path = os.path.join(work, f"rows-{tag}.svg")
    with open(path, "w") as f:
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='640' height='260'>")
        for y in rows:
            f.write(f"<path d='M10 {y} L630 {y}' fill='none' stroke='black'/>")
        f.write("</svg>")
    for field, value in (("length-base", "4"), ("band-base", "6")):
        element = driver.find_element("id", field)
        element.clear()
        element.send_keys(value)
    before = previews(driver)
    driver.find_element("id", "svg-file").send_keys(path)
    wait_for(driver, lambda d: previewed(d, before, 8), f"{tag}: the eight rows are drawn along")
    svg = driver.find_element("id", "preview-svg")
    check(int(svg.get_attribute("data-lines")) > 2000 and svg.get_attribute("data-canvas") == "1",
          f"{tag}: {svg.get_attribute('data-lines')} lines go on the canvas")
    # Zoomed in until the preview shows two pixels a unit or more (its box's pixels).
    for _ in range(16):
        width, view = driver.execute_script(
            "const s = document.getElementById('preview-svg');"
            "return [s.parentElement.clientWidth, Number(s.dataset.view.split(',')[2])];")
        if width >= 2 * view:
            break
        driver.find_element("id", "preview-zoom-in").click()
    wait_for(driver, lambda d: float(d.find_element("id", "preview-svg").get_attribute("data-draw-scale")) >= 2
             and d.find_element("id", "preview-svg").get_attribute("data-canvas") == "1",
             f"{tag}: zoomed in, drawn again at a larger scale, on the canvas")
    # Every painted pixel of the canvas's middle column lies on a row's band, and every row
    # in view is painted.
    rows_painted, rows_shown, band = driver.execute_script(
        "const c = document.getElementById('preview-canvas');"
        "const s = document.getElementById('preview-svg');"
        "const [vx, vy, vw, vh] = s.getAttribute('viewBox').split(' ').map(Number);"
        "const k = Math.min(c.width / vw, c.height / vh);"
        "const x = Math.floor(c.width / 2);"
        "const data = c.getContext('2d').getImageData(x, 0, 1, c.height).data;"
        "const painted = []; for (let y = 0; y < c.height; ++y) if (data[y * 4 + 3] > 0) painted.push(y);"
        "const shown = arguments[0].map(r => (r - vy) * k + (c.height - vh * k) / 2)"
        ".filter(r => r >= 0 && r < c.height);"
        "return [painted, shown, 6 * k];", rows)
    check(rows_shown and rows_painted, f"{tag}: rows in view ({rows_shown}) and painted ({len(rows_painted)})")
    off = [y for y in rows_painted if min(abs(y - r) for r in rows_shown) > band / 2 + 2]
    bare = [r for r in rows_shown if not any(abs(y - r) <= band / 2 + 2 for y in rows_painted)]
    check(not off and not bare, f"{tag}: painted on the rows' bands (band {band:.1f}): off {off[:5]}, bare {bare}")
    for field, value in (("length-base", "60"), ("band-base", "30")):
        element = driver.find_element("id", field)
        element.clear()
        element.send_keys(value)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    parser.add_argument("--drawing", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="studio-along-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    process, url = start_studio(args.tool, folder)
    driver = make_driver()
    try:
        for size in SIZES:
            tag = f"{size[0]}x{size[1]}"
            driver.set_window_size(*size)
            driver.get(url)
            wait_for(driver, lambda d: d.find_elements("css selector", '#definition-list li[data-name="zigzag.KZS"]'),
                     f"{tag}: the catalogue lists zigzag.KZS")
            drawing_steps(driver, os.path.abspath(args.drawing), tag)
            handle_limit_steps(driver, work, tag)
            canvas_steps(driver, work, tag)
    finally:
        driver.quit()
        stop_studio(process)
        shutil.rmtree(work, ignore_errors=True)
    return outcome("failures")


if __name__ == "__main__":
    sys.exit(main())
