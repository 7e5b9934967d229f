#!/usr/bin/python3
"""The pattern editor draws a pattern as the line draws it, in headless Chromium at 1400x900
and 1024x700, judged by the pixels of screenshots: a stroke is as thick as its width's share
of the band at two zooms (and in the catalogue's thumbnail), and a curve far zoomed in lies
on the curve its points describe, not on a polygon of whole pattern units, and so does its
highlight once it is selected; with its neighbours shown, the units beside it are drawn a
unit's length to each side, whole past the unit's box, joined to it, at two zooms; zoomed far
into the preview, a hairline is drawn again at that scale, not a whole drawing unit magnified,
and zoomed far out, a stroke is drawn again as a whole pixel, not a unit made smaller.

Usage: studio_scale_browser_test.py --tool FILIGRA
"""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (check, click_entry, drawing_units, folder_of, make_driver,  # noqa: E402
                             outcome, pattern_pixel, pattern_tool, png_pixels, start_studio, stop_studio, wait_for)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin  # noqa: E402

SIZES = ((1400, 900), (1024, 700))
WIDTH = 10            # the stroke's width: a tenth of the band
STROKE_Y = 40
BARS, BAR_TOP, BAR_BOTTOM = (10, 90), 20, 80
CURVE = ((40, 110), (40, 30), (60, 30), (60, 110))   # a tight turn, its top at (50, 50)
FILES = {
    "stroke.KSP": f"<LINE>[3][WIDTH={WIDTH}][NP=2][XYLIST=0,{STROKE_Y},100,{STROKE_Y}]\r\n",
    # A hairline a little off the path: width 1 is a hundredth of the band.
    "hair.KSP": "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,45,100,45]\r\n",
    "hair.KZS": "".join(f'{k}="patterns/hair.KSP"\r\n' for k in ("START", "MIDDLE", "END")) + "HABA=200\r\n",
    # A bar across the band near each end of the unit, and a line along its middle from end to
    # end that goes on into the units beside.
    "bar.KSP": "".join(f"<LINE>[3][WIDTH=4][NP=2][XYLIST={x},{BAR_TOP},{x},{BAR_BOTTOM}]\r\n" for x in BARS)
               + "<LINE>[3][WIDTH=4][NP=2][XYLIST=0,50,100,50]\r\n",
    "curve.KSP": "<BEZIER>[3][WIDTH=1][NP=4][XYLIST=" + ",".join(f"{x},{y}" for x, y in CURVE) + "]\r\n",
}


def dark(rgb):
    return sum(rgb) < 3 * 128


def view(driver):
    return [int(v) for v in driver.find_element("id", "pattern-svg").get_attribute("data-view").split(",")]


def drawn_in(driver, key):
    svg = driver.find_element("id", "pattern-svg")
    return svg.get_attribute("data-drawn-view") == key and svg.get_attribute("data-view") == key


def drawing_shot(driver):
    """The drawing's screenshot and its pixels per drawing unit."""
    svg = driver.find_element("id", "pattern-svg")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", svg)
    width, height, pixel = png_pixels(svg.screenshot_as_png)
    return width, height, pixel, drawing_units(driver, "pattern-svg")


def zoom_in(driver, tag):
    before = ",".join(map(str, view(driver)))
    driver.find_element("id", "zoom-in").click()
    wait_for(driver, lambda d: ",".join(map(str, view(d))) != before and drawn_in(d, ",".join(map(str, view(d)))),
             f"{tag}: zoomed in and drawn again")


def dark_run(pixel, x, y_from, y_to):
    rows = [y for y in range(max(0, y_from), y_to) if dark(pixel(x, y))]
    return rows


def stroke_steps(driver, tag):
    click_entry(driver, '#pattern-list li[data-name="stroke.KSP"]')
    wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "stroke.KSP", f"{tag}: stroke.KSP opens")
    driver.find_element("id", "zoom-fit").click()
    wait_for(driver, lambda d: drawn_in(d, ",".join(map(str, view(d)))), f"{tag}: drawn fitted")
    thickness = []
    for zoom in range(2):
        if zoom:
            zoom_in(driver, tag)
            zoom_in(driver, tag)
        ox, oy, sx, sy = view(driver)
        width, height, pixel, k = drawing_shot(driver)
        band = sy * k                       # the band's width on the screen
        expected = (sy * WIDTH // 100) * k  # as the line draws it: a tenth of the band
        x = width // 2
        y = round((STROKE_Y * sy / 100 + oy) * k)
        rows = dark_run(pixel, x, y - round(band / 4), min(height, y + round(band / 4)))
        thickness.append(len(rows))
        check(abs(len(rows) - expected) <= 2,
              f"{tag}: at {sy} % the width-{WIDTH} stroke is {len(rows)} pixels thick on the screen, "
              f"a tenth of the band's {band:.0f} is {expected:.0f}")
    check(thickness[1] > thickness[0] * 1.4,
          f"{tag}: the stroke thickens with the zoom: {thickness}")
    # The catalogue's thumbnail: the same share of its band (the unit's length there).
    thumb = driver.find_element("css selector", '#pattern-list li[data-name="stroke.KSP"] svg')
    width, height, pixel = png_pixels(thumb.screenshot_as_png)
    across = max(([x for x in range(width) if dark(pixel(x, y))] for y in range(height)), key=len)
    down = max(len(dark_run(pixel, x, 0, height)) for x in range(width // 3, 2 * width // 3))
    length = len(across) - down              # without the round caps
    check(length > 0 and abs(down - length * WIDTH / 100) <= 1.5,
          f"{tag}: the thumbnail's stroke is {down} pixels thick along a unit of {length}")


def curve_steps(driver, tag):
    click_entry(driver, '#pattern-list li[data-name="curve.KSP"]')
    wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "curve.KSP", f"{tag}: curve.KSP opens")
    driver.find_element("id", "zoom-fit").click()
    wait_for(driver, lambda d: drawn_in(d, ",".join(map(str, view(d)))), f"{tag}: drawn fitted")
    # Far in: as far as 10 000 % on a drawing of 480 pixels, on whatever size the drawing
    # has been given (the turn then crosses the same share of it).
    side = driver.execute_script(
        "const b = document.getElementById('pattern-svg').viewBox.baseVal; return Math.min(b.width, b.height);")
    while view(driver)[2] < 10000 * side / 480:
        zoom_in(driver, tag)
    ox, oy, sx, sy = view(driver)
    width, height, pixel, k = drawing_shot(driver)
    # The curve its points describe, on the screen.
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = CURVE
    ideal = {}
    for i in range(20001):
        t = i / 20000
        u = 1 - t
        x = u ** 3 * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t ** 3 * x3
        y = u ** 3 * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t ** 3 * y3
        ideal.setdefault(round((x * sx / 100 + ox) * k), (y * sy / 100 + oy) * k)
    off, columns = 0.0, 0
    thick = sy * k / 100         # the stroke's width 1 is a hundredth of the band
    for x in range(0, width, 3):
        if x not in ideal or not thick < ideal[x] < height - thick:
            continue
        if not (x - 1 in ideal and x + 1 in ideal and abs(ideal[x + 1] - ideal[x - 1]) < 2):
            continue   # where the curve runs steeply a column cuts the stroke too long
        rows = dark_run(pixel, x, round(ideal[x] - thick - 10), min(height, round(ideal[x] + thick + 10)))
        if not rows:
            off = max(off, float("inf"))
            continue
        columns += 1
        slope = (ideal[x + 1] - ideal[x - 1]) / 2
        off = max(off, abs((rows[0] + rows[-1]) / 2 - ideal[x]) / (1 + slope * slope) ** 0.5)
    check(columns > min(width, height) // 6, f"{tag}: the curve crosses the drawing at {sx} % ({columns} columns)")
    # The view and the drawing put points on whole pixels: a few pixels off at most; the
    # library's fixed steps along the whole curve are polygons of 15 pixels off here.
    check(off <= 6 * max(k, 1),
          f"{tag}: at {sx} % the curve on the screen lies within {off:.1f} pixels of its true course")

    # Selected by a click on it, its red highlight lies on the curve too (not on the
    # library's 20 chords of the whole curve).
    steady = [x for x in range(width // 4, 3 * width // 4) if x in ideal and x - 1 in ideal and x + 1 in ideal
              and abs(ideal[x + 1] - ideal[x - 1]) < 2 and thick < ideal[x] < height - thick]
    svg = driver.find_element("id", "pattern-svg")
    left, top = svg.rect["x"], svg.rect["y"]
    x = steady[len(steady) // 2]
    redraws = int(svg.get_attribute("data-redraws") or 0)
    pointer = ActionChains(driver)
    pointer.w3c_actions.pointer_action.move_to_location(round(left + x), round(top + ideal[x]))
    pointer.click().perform()
    wait_for(driver, lambda d: d.find_element("id", "pattern-svg").get_attribute("data-selection") == "0"
             and int(d.find_element("id", "pattern-svg").get_attribute("data-redraws") or 0) > redraws,
             f"{tag}: the curve is selected")
    width, height, pixel, k = drawing_shot(driver)
    red, off = 0, 0.0
    for x in steady:
        rows = [y for y in range(max(0, round(ideal[x] - 40)), min(height, round(ideal[x] + 40)))
                if pixel(x, y)[0] - max(pixel(x, y)[1], pixel(x, y)[2]) > 60]
        if rows:
            red += 1
            off = max(off, abs((rows[0] + rows[-1]) / 2 - ideal[x]))
    check(red > len(steady) // 3 and off <= 6 * max(k, 1),
          f"{tag}: the highlight is seen in {red} of {len(steady)} columns, within {off:.1f} pixels of the curve")


def seam_ink(rgb):
    """A pixel of the unit's drawing or of its faded neighbours: grey to black (the grid and
    the guides are lighter or coloured)."""
    return max(rgb) - min(rgb) < 10 and max(rgb) < 205


def seam_steps(driver, tag):
    """The neighbours ("itself"): the bars again a unit's length to each side, wherever the
    view puts it, and the middle line unbroken across the joints, fitted and zoomed in about
    the unit's end (where the neighbour after lies past the unit's box and, at 1400x900, past
    the drawing's first 480 pixels)."""
    click_entry(driver, '#pattern-list li[data-name="bar.KSP"]')
    wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "bar.KSP", f"{tag}: bar.KSP opens")
    driver.find_element("id", "zoom-fit").click()
    wait_for(driver, lambda d: drawn_in(d, ",".join(map(str, view(d)))), f"{tag}: drawn fitted")
    if not driver.find_element("id", "show-seams").is_selected():
        pattern_tool(driver, "show-seams").click()
    for zoom in range(2):
        if zoom:
            svg = driver.find_element("id", "pattern-svg")
            # Two notches: the neighbour after stays whole in the drawing at either size.
            for _ in range(2):
                before = ",".join(map(str, view(driver)))
                x, y = pattern_pixel(driver, 100, 50)
                ActionChains(driver).scroll_from_origin(ScrollOrigin.from_viewport(round(x), round(y)), 0, -100).perform()
                wait_for(driver, lambda d: ",".join(map(str, view(d))) != before, f"{tag}: zoomed in about the unit's end")
        wait_for(driver, lambda d: drawn_in(d, ",".join(map(str, view(d))))
                 and len(d.find_elements("css selector", "#pattern-svg g.seam")) == 2,
                 f"{tag}: drawn with its neighbours")
        ox, oy, sx, sy = view(driver)
        width, height, pixel, k = drawing_shot(driver)

        def at(x, y):
            return round((x * sx / 100 + ox) * k), round((y * sy / 100 + oy) * k)
        row = at(0, (BAR_TOP + 50) / 2)[1]
        seen = []
        for unit, bar in ((u, b) for u in (-1, 0, 1) for b in BARS):
            column = at(bar + 100 * unit, 0)[0]
            if not 4 <= column < width - 4:
                continue
            # The bar's run of ink in the row, near where the unit's length puts it.
            reach = max(6, round(sx * k * 0.05))
            inked = [x for x in range(max(0, column - reach), min(width, column + reach + 1)) if seam_ink(pixel(x, row))]
            middle = (inked[0] + inked[-1]) / 2 if inked else None
            seen.append(unit)
            check(middle is not None and abs(middle - column) <= 2 + k,
                  f"{tag}: at {sx} % the bar at {bar} of unit {unit:+d} is drawn at column {middle} of {width} "
                  f"(the unit's length puts it at {column})")
        check(1 in seen and (zoom or -1 in seen),
              f"{tag}: at {sx} % the neighbours' bars lie in the drawing: units {seen}")
        # The joint after the unit: the middle line goes on without a gap into the unit after.
        end, middle_row = at(100, 50)
        across = range(max(0, end - round(sx * k * 0.08)), min(width, end + round(sx * k * 0.08) + 1))
        gaps = [x for x in across if not any(seam_ink(pixel(x, middle_row + d)) for d in (-1, 0, 1))]
        check(len(across) > 10 and not gaps,
              f"{tag}: at {sx} % the middle line runs on across the joint at column {end}: gaps at {gaps[:5]}")
    pattern_tool(driver, "show-seams").click()


def preview_out_steps(driver, tag):
    """Zoomed far out of the preview (below a pixel a unit), the library draws the line
    again at that smaller scale: its hairline is a whole pixel there, as dark as the line's
    colour, not a faint trace of a drawing of whole units made smaller."""
    svg = driver.find_element("id", "preview-svg")
    driver.find_element("id", "preview-fit").click()
    box = driver.execute_script("return arguments[0].getBoundingClientRect().width", svg)
    # Out until a unit is at most a quarter of a pixel on the screen.
    while float(svg.get_attribute("data-view").split(",")[2]) < 4 * box:
        driver.find_element("id", "preview-zoom-out").click()
    w = float(svg.get_attribute("data-view").split(",")[2])

    def drawn_smaller(d):
        scale = float(svg.get_attribute("data-draw-scale"))
        return scale < 1 and scale <= box / w < 2 * scale
    wait_for(driver, drawn_smaller, f"{tag}: zoomed out to {w:.0f} units across, the preview is drawn again at the "
             f"view's smaller scale (drawn at {svg.get_attribute('data-draw-scale')})")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", svg)
    width, height, pixel = png_pixels(svg.screenshot_as_png)
    # The line's colour #202080 against the white: blue 96 over the mean of red and green
    # where fully inked (the guides and handles are grey); drawn again at that scale its
    # hairline is a pixel or more, drawn at whole units made smaller a quarter pixel at most.
    inked = max((pixel(x, y)[2] - (pixel(x, y)[0] + pixel(x, y)[1]) / 2
                 for y in range(height) for x in range(width)), default=0)
    check(inked > 96 / 2,
          f"{tag}: at {box / w:.2f} pixels a unit (drawn at {svg.get_attribute('data-draw-scale')}) the "
          f"line's most inked pixel is {inked:.0f} of the line's colour's 96 blue over the background")


def preview_steps(driver, tag):
    """Zoomed far into the preview, the library draws the line again at that scale: a
    hairline stays a hundredth of the band, not one whole drawing unit magnified."""
    click_entry(driver, '#definition-list li[data-name="hair.KZS"]')
    svg = driver.find_element("id", "preview-svg")
    wait_for(driver, lambda d: int(svg.get_attribute("data-previews") or 0) > 0, f"{tag}: the preview is drawn")
    driver.find_element("id", "preview-fit").click()
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", svg)
    point = (290, 130)   # the middle of the default line's second segment
    for _ in range(16):
        at = driver.execute_script(
            "const s = arguments[0]; const p = s.createSVGPoint(); p.x = arguments[1]; p.y = arguments[2];"
            "const q = p.matrixTransform(s.getScreenCTM()); return [Math.round(q.x), Math.round(q.y)];",
            svg, *point)
        ActionChains(driver).scroll_from_origin(ScrollOrigin.from_viewport(*at), 0, -100).perform()

    shown = driver.execute_script("return arguments[0].getBoundingClientRect().width", svg)

    def drawn_at_scale(d):
        w = float(svg.get_attribute("data-view").split(",")[2])
        shown = int(svg.get_attribute("data-size").split("x")[0])   # the box's pixels across
        scale = 1
        while scale * 2 <= min(64, shown / w):
            scale *= 2
        return scale > 1 and svg.get_attribute("data-draw-scale") == str(scale)
    wait_for(driver, drawn_at_scale, f"{tag}: zoomed in, the preview is drawn again at the view's scale")
    box, at = driver.execute_script(
        "const s = arguments[0]; const r = s.getBoundingClientRect();"
        "const p = s.createSVGPoint(); p.x = arguments[1]; p.y = arguments[2];"
        "const q = p.matrixTransform(s.getScreenCTM());"
        "return [[r.left, r.top, r.width], [q.x - r.left, q.y - r.top]];", svg, *point)
    w = float(svg.get_attribute("data-view").split(",")[2])
    per_unit = box[2] / w
    width, height, pixel = png_pixels(svg.screenshot_as_png)
    k = width / box[2]
    rows = dark_run(pixel, round(at[0] * k), 0, height)
    # The second segment runs at 33.7 degrees: a column cuts the stroke 1 / cos longer.
    thickness = len(rows) * 180 / (180 ** 2 + 120 ** 2) ** 0.5 / k
    check(rows and rows[-1] - rows[0] < len(rows) + 2,
          f"{tag}: one stroke crosses the preview's column: rows {rows[:1]}..{rows[-1:]} ({len(rows)})")
    check(0 < thickness <= 0.5 * per_unit,
          f"{tag}: at {per_unit:.1f} pixels a unit the hairline is {thickness:.1f} pixels thick "
          f"(a hundredth of the band of 30 units, not a whole unit)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    work, folder = folder_of(FILES, "studio-scale-")
    process, url = start_studio(args.tool, folder)
    driver = make_driver()
    try:
        for size in SIZES:
            tag = f"{size[0]}x{size[1]}"
            driver.set_window_size(*size)
            driver.get(url)
            wait_for(driver, lambda d: d.find_elements("css selector", '#pattern-list li[data-name="curve.KSP"]'),
                     f"{tag}: the catalogue is listed")
            stroke_steps(driver, tag)
            curve_steps(driver, tag)
            seam_steps(driver, tag)
            preview_steps(driver, tag)
            preview_out_steps(driver, tag)
    finally:
        driver.quit()
        stop_studio(process)
        shutil.rmtree(work, ignore_errors=True)
    return outcome("failures")


if __name__ == "__main__":
    sys.exit(main())
