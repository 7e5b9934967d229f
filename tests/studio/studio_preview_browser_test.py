#!/usr/bin/python3
"""The preview's line and view in headless Chromium, with real pointer events.

At two window sizes: a path drawn by hand lands where it was clicked; the wheel zooms about
the pointer and Alt + drag pans; an SVG file chosen in the page gives its paths (all drawn
along, each to take out), and one of 10 000 vertices is painted on the canvas without
handles; a part drawn alone; a download too large offers the largest scale, which works.

Usage: studio_preview_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (check, click_entry, make_driver, outcome, start_studio,  # noqa: E402
                             status_text, stop_studio, wait_for)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402


def box(driver):
    """The preview's view [x, y, w, h] and its shown box (left, top, width, height)."""
    return driver.execute_script(
        "const s = document.getElementById('preview-svg');"
        "const r0 = s.getBoundingClientRect();"
        "if (r0.top < 0 || r0.bottom > innerHeight) s.scrollIntoView({block: 'center'});"
        "const r = s.getBoundingClientRect();"
        "return [s.getAttribute('viewBox').split(' ').map(Number), [r.left, r.top, r.width, r.height]];")


def where(driver, x, y):
    """The window's pixel nearest to a point of the preview's plane."""
    (vx, vy, vw, vh), (left, top, width, height) = box(driver)
    scale = min(width / vw, height / vh)
    return (round(left + (width - vw * scale) / 2 + (x - vx) * scale),
            round(top + (height - vh * scale) / 2 + (y - vy) * scale))


def pointer_to(chain, position):
    chain.w3c_actions.pointer_action.move_to_location(*position)
    return chain


def previews(driver):
    return int(driver.find_element("id", "preview-svg").get_attribute("data-previews") or 0)


def previewed(driver, before, vertices, part=""):
    """Whether the preview has painted an answer since the count `before`, the last one
    drawn along `vertices` vertices with the part `part` alone ("" for the whole line): the
    page sets these once that answer is painted, so an answer still on its way for an
    earlier line is not taken for it."""
    svg = driver.find_element("id", "preview-svg")
    return (previews(driver) > before
            and svg.get_attribute("data-previewed-vertices") == str(vertices)
            and svg.get_attribute("data-previewed-part") == part)


def painted(driver):
    """The canvas's pixels that hold anything."""
    return driver.execute_script(
        "const c = document.getElementById('preview-canvas');"
        "const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        "let n = 0; for (let i = 3; i < data.length; i += 4) if (data[i] > 0) ++n; return n;")


def handles(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#preview-svg circle.vertex')]"
        ".map(c => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))])")


def write_svg(folder, name, paths, width=640, height=260):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(f"<svg xmlns='http://www.w3.org/2000/svg' width='{width}' height='{height}'>")
        for d in paths:
            f.write(f"<path d='{d}' fill='none' stroke='black'/>")
        f.write("</svg>")
    return path


def run(driver, work, size):
    tag = f"{size[0]}x{size[1]}"
    driver.set_window_size(*size)
    before = previews(driver)
    click_entry(driver, '#definition-list li[data-name="zigzag.KZS"]')
    wait_for(driver, lambda d: previews(d) > before, "the preview is drawn")
    driver.find_element("id", "preview-fit").click()

    # A path drawn by hand, then the view fitted to it.
    driver.find_element("id", "draw-path").click()
    points = [(100, 60), (300, 200), (520, 90)]
    before = previews(driver)
    for p in points:
        pointer_to(ActionChains(driver), where(driver, *p)).click().perform()
    driver.find_element("id", "draw-path").click()
    wait_for(driver, lambda d: previewed(d, before, len(points)) and len(handles(d)) == len(points),
             f"{tag}: the hand-drawn line is previewed")
    drawn = handles(driver)
    check(len(drawn) == 3 and all(abs(a - b) <= 1 for h, p in zip(drawn, points) for a, b in zip(h, p)),
          f"{tag}: the hand-drawn points land where clicked: {drawn}")

    # The wheel zooms about the pointer: the plane point under it stays.
    (vx, vy, vw, vh), _ = box(driver)
    target = (300, 200)
    pixel = where(driver, *target)
    _, (left, top, width, height) = box(driver)
    svg = driver.find_element("id", "preview-svg")
    offset = (pixel[0] - round(left + width / 2), pixel[1] - round(top + height / 2))
    ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(svg, *offset), 0, -120).perform()
    wait_for(driver, lambda d: box(d)[0][2] < vw, f"{tag}: the wheel zooms in")
    after = where(driver, *target)
    check(abs(after[0] - pixel[0]) <= 1 and abs(after[1] - pixel[1]) <= 1,
          f"{tag}: the point under the pointer stays: {pixel} -> {after}")
    # Alt + drag pans by the pointer's way.
    (vx, vy, vw, vh), (_, _, width, _) = box(driver)
    start = where(driver, 320, 130)
    chain = pointer_to(ActionChains(driver), start).key_down(Keys.ALT).click_and_hold()
    pointer_to(chain, (start[0] + 40, start[1] + 20)).release().key_up(Keys.ALT).perform()
    wait_for(driver, lambda d: box(d)[0][:2] != [vx, vy], f"{tag}: Alt + drag moves the view")
    (px, py, pw, ph), _ = box(driver)
    check(abs((vx - px) - 40 * vw / width) < 1 and abs((vy - py) - 20 * vw / width) < 1
          and pw == vw, f"{tag}: Alt + drag pans: {(vx, vy)} -> {(px, py)}")

    # An SVG file chosen: both paths drawn along at once, either taken out in the list.
    chosen = write_svg(work, f"two-{tag}.svg", ["M20 20 L200 20", "M20 100 L300 100 L600 200"])
    before = previews(driver)
    driver.find_element("id", "svg-file").send_keys(chosen)
    wait_for(driver, lambda d: previewed(d, before, 5) and len(handles(d)) == 5,
             f"{tag}: the drawing's paths are previewed")
    check(handles(driver) == [[20, 20], [200, 20], [20, 100], [300, 100], [600, 200]],
          f"{tag}: both paths at once: {handles(driver)}")
    boxes = driver.find_elements("css selector", "#svg-path input[type=checkbox]")
    check(len(boxes) == 2 and all(b.is_selected() for b in boxes), f"{tag}: both paths listed, ticked")
    before = previews(driver)
    boxes[1].click()
    wait_for(driver, lambda d: previewed(d, before, 2) and handles(d) == [[20, 20], [200, 20]],
             f"{tag}: the other path taken out")
    check(driver.find_element("id", "preview-svg").get_attribute("data-canvas") == "0",
          f"{tag}: a short line is drawn as SVG")

    # 10 000 vertices: on the canvas, without handles.
    d = "M0 0 " + " ".join(f"L{(i % 100) * 6} {(i // 100) * 2 + (i % 2)}" for i in range(1, 10000))
    before = previews(driver)
    driver.find_element("id", "svg-file").send_keys(write_svg(work, f"long-{tag}.svg", [d]))
    wait_for(driver, lambda d: previewed(d, before, 10000), f"{tag}: the long line is previewed")
    preview = driver.find_element("id", "preview-svg")
    check(preview.get_attribute("data-canvas") == "1" and preview.get_attribute("data-handles") == "0"
          and not handles(driver), f"{tag}: 10 000 vertices are painted on the canvas, without handles")
    pixels = painted(driver)
    check(pixels > 1000 and not driver.find_element("id", "preview-canvas").get_attribute("hidden"),
          f"{tag}: the canvas holds the drawing ({pixels} pixels)")

    # A part alone: the end at every unit of the line.
    click_entry(driver, '#definition-list li[data-name="arrow.KZS"]')
    wait_for(driver, lambda d: d.find_element("id", "definition-name").text == "arrow.KZS", f"{tag}: arrow.KZS")
    driver.find_element("id", "draw-path").click()
    for p in [(100, 130), (540, 130)]:
        pointer_to(ActionChains(driver), where(driver, *p)).click().perform()
    before = previews(driver)
    driver.find_element("id", "draw-path").click()
    wait_for(driver, lambda d: previewed(d, before, 2), f"{tag}: a straight line")
    whole = preview.get_attribute("data-lines")
    before = previews(driver)
    Select(driver.find_element("id", "preview-part")).select_by_value("end")
    wait_for(driver, lambda d: previewed(d, before, 2, "end"),
             f"{tag}: the end alone is previewed: " + status_text(driver))
    check("returned 1" in driver.find_element("id", "preview-result").text
          and preview.get_attribute("data-lines") != whole, f"{tag}: the end alone differs from the whole")
    Select(driver.find_element("id", "preview-part")).select_by_value("")

    # A download too large: the advice names the largest scale and follows it.
    scale = driver.find_element("id", "download-scale")
    scale.clear()
    scale.send_keys("100")
    driver.find_element("id", "download-png").click()
    wait_for(driver, lambda d: not d.find_element("id", "download-advice").get_attribute("hidden"),
             f"{tag}: a picture too large is answered with advice")
    follow = driver.find_element("id", "download-advice-follow")
    largest = follow.text.split("× ")[1]
    follow.click()
    wait_for(driver, lambda d: status_text(d) == f"Downloaded the PNG at × {largest}",
             f"{tag}: the advice followed downloads at × {largest}")
    check(scale.get_attribute("value") == largest, f"{tag}: the field holds the scale followed")
    scale.clear()
    scale.send_keys("1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="studio-preview-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    process, url = start_studio(args.tool, folder)
    driver = make_driver(browser_log=True)
    try:
        driver.get(url)
        wait_for(driver, lambda d: d.find_elements("css selector", '#definition-list li[data-name="zigzag.KZS"]'),
                 "the catalogue lists zigzag.KZS")
        for size in ((1400, 1000), (1024, 700)):
            run(driver, work, size)
    finally:
        driver.quit()
        stop_studio(process)
        shutil.rmtree(work, ignore_errors=True)
    return outcome("failures")


if __name__ == "__main__":
    sys.exit(main())
