#!/usr/bin/python3
"""The studio end to end in headless Chromium, as a user works with it.

On a temporary copy of the example patterns: open the studio, select a shape by clicking
its drawing, drag a point, undo and redo, save through the page's overwrite dialog
(Cancel first, which writes nothing, then OK), and check the file on disk with the
library (filigra hit); make a new definition from three patterns and see the preview
change; see requests with a wrong token, a foreign Host and a name outside the folder
refused. With --screenshot PATH the page is also saved as a picture.

Usage: studio_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns [--screenshot P]
"""

import argparse
import http.client
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (PAGE_AUTH, WAIT, check, click_entry, leaving_asks, make_driver,  # noqa: E402
                             outcome, run_tool, start_studio, status_text,
                             stop_studio, wait_for, pattern_offset, pattern_tool)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402



def screen(driver, x, y):
    """A pattern point on the editor's drawing, as an offset from the drawing's centre."""
    return pattern_offset(driver, x, y)


def raw_request(port, method, path, headers, body=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
    connection.putrequest(method, path, skip_host=True)
    for key, value in headers.items():
        connection.putheader(key, value)
    data = body.encode() if body is not None else b""
    if body is not None:
        connection.putheader("Content-Length", str(len(data)))
    connection.endheaders(data if body is not None else None)
    response = connection.getresponse()
    return response.status, response.read().decode(errors="replace"), response.getheaders()


def shape_points(driver):
    """The points in the shape panel, read in one go in the page."""
    return driver.execute_script(
        "return [...document.querySelectorAll('#shape-points tbody tr')].map(r =>"
        " [...r.querySelectorAll('input')].map(i => Number(i.value)))")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="studio-browser-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    zigzag = os.path.join(folder, "zigzag.KSP")
    before = open(zigzag, "rb").read()
    process, url = start_studio(args.tool, folder)
    port = int(url.split(":")[2].split("/")[0])
    token = url.split("token=")[1]
    driver = make_driver(browser_log=True)
    try:
        # --- refusals, from outside the page ---
        status, _, _ = raw_request(port, "GET", "/api/catalogue", {"Host": f"127.0.0.1:{port}"})
        check(status == 403, "the catalogue without the token: 403")
        status, _, _ = raw_request(port, "GET", "/api/catalogue",
                                   {"Host": f"127.0.0.1:{port}", "Authorization": "Bearer " + "0" * 64})
        check(status == 403, "a wrong token: 403")
        status, _, _ = raw_request(port, "GET", "/api/catalogue?token=" + token,
                                   {"Host": f"127.0.0.1:{port}", "Cookie": f"filigra_token_{port}=" + token})
        check(status == 403, "the token in the address or a cookie: 403")
        status, body, _ = raw_request(port, "GET", "/api/catalogue",
                                      {"Host": f"evil.example:{port}", "Authorization": "Bearer " + token})
        check(status == 403 and "Host" in body, "a foreign Host with the right token: 403")
        status, _, headers = raw_request(port, "GET", "/?token=" + token,
                                         {"Host": f"localhost:{port}"})
        check(status == 200 and not any(k.lower() == "set-cookie" for k, _ in headers),
              "the page with the token in its address, and no cookie set")
        check(not any(k.lower().startswith("access-control") for k, _ in headers),
              "no CORS headers")

        # --- the page ---
        driver.get(url)
        wait_for(driver, lambda d: d.find_elements("css selector",
                                                   '#pattern-list li[data-name="zigzag.KSP"]'),
                 "the catalogue lists zigzag.KSP")
        check(driver.current_url.endswith("/") and "token" not in driver.current_url,
              "the token leaves the address bar")
        check(driver.get_cookies() == [], "no cookie holds anything")
        click_entry(driver, '#pattern-list li[data-name="zigzag.KSP"]')
        wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "zigzag.KSP",
                 "zigzag.KSP opens in the editor")
        svg = driver.find_element("id", "pattern-svg")

        # Select shape 1 (25,5)-(75,95) by clicking its middle.
        ActionChains(driver).move_to_element_with_offset(svg, *screen(driver, 50, 50)).click().perform()
        # The panel follows the selection at once; the highlight comes with the library's
        # drawing of it.
        wait_for(driver, lambda d: d.find_element("id", "shape-index").text == "1",
                 "clicking the drawing selects shape 1")
        check(shape_points(driver) == [[25, 5], [75, 95]], "the panel shows shape 1's points")
        wait_for(driver, lambda d: d.execute_script(
            "return [...document.querySelectorAll('#pattern-svg path')]"
            ".some(p => p.getAttribute('stroke') === '#ff0000')"),
            "the selected shape is drawn highlighted by the library")

        # Drag its point 0 from (25, 5) by (10, 10) pattern units, in steps.
        redraws = int(svg.get_attribute("data-redraws"))
        x, y = screen(driver, 25, 5)
        chain = ActionChains(driver).move_to_element_with_offset(svg, x, y).click_and_hold()
        for step in range(1, 5):
            chain.move_to_element_with_offset(svg, *screen(driver, 25 + step * 10 / 4, 5 + step * 10 / 4))
        chain.perform()
        # Let go once the press is a drag: the hit test answers while the button is held.
        wait_for(driver, lambda d: svg.get_attribute("data-pressed") == "drag",
                 "the press on point 0 becomes a drag")
        ActionChains(driver).release().perform()
        wait_for(driver, lambda d: shape_points(d) == [[35, 15], [75, 95]],
                 "dragging moves point 0 to (35, 15)")
        check(int(svg.get_attribute("data-redraws")) > redraws + 1,
              "the drawing is redrawn while dragging")
        check(shape_points(driver) == [[35, 15], [75, 95]],
              "point 0 is at (35, 15): " + str(shape_points(driver)))

        driver.find_element("id", "undo").click()
        wait_for(driver, lambda d: shape_points(d) == [[25, 5], [75, 95]],
                 "undo puts the point back in one step")
        driver.find_element("id", "redo").click()
        wait_for(driver, lambda d: shape_points(d) == [[35, 15], [75, 95]],
                 "redo moves it again")

        # The panel: a curve whose points 1 and 2 are the same is refused with the library's
        # verdict in words. The line becomes a Bezier first (one undo step).
        pattern_tool(driver, "convert-kind").click()
        wait_for(driver, lambda d: len(shape_points(d)) == 4, "the line becomes a Bézier")
        inputs = driver.find_elements("css selector", "#shape-points tbody input")
        for field, value in zip(inputs[4:6], [str(v) for v in shape_points(driver)[1]]):
            field.clear()
            field.send_keys(value)
        driver.find_element("id", "shape-apply").click()
        wait_for(driver, lambda d: "are the same"
                 in d.find_element("id", "shape-verdict").text,
                 "a curve with a repeated point is refused with ValidateRecord's verdict")
        check(driver.find_element("id", "shape-kind").text == "Bézier",
              "the refused change changed nothing")
        driver.find_element("id", "undo").click()
        wait_for(driver, lambda d: shape_points(d) == [[35, 15], [75, 95]],
                 "undo makes it the line it was")

        check(leaving_asks(driver), "closing the tab with unsaved changes asks first")

        # Save: the library asks whether to replace the file, in the page. Cancel first.
        driver.find_element("id", "save-pattern").click()
        wait_for(driver, lambda d: d.find_element("id", "dialog").get_attribute("open") is not None,
                 "saving asks in the page's dialog")
        check(driver.find_element("id", "dialog-title").text == "Replace zigzag.KSP?"
              and driver.find_element("id", "dialog-library").text
              == "上書きしますか？ ファイルがすでに存在します。",
              "the dialog asks in the page's words and shows the library's question")
        driver.find_element("id", "dialog-cancel").click()
        wait_for(driver, lambda d: "cancelled" in status_text(d), "Cancel says nothing was saved")
        check(open(zigzag, "rb").read() == before, "Cancel writes nothing")
        driver.find_element("id", "save-pattern").click()
        wait_for(driver, lambda d: d.find_element("id", "dialog").get_attribute("open") is not None,
                 "saving asks again")
        driver.find_element("id", "dialog-ok").click()
        wait_for(driver, lambda d: status_text(d).startswith("Saved"), "OK saves")

        check(not leaving_asks(driver), "closing the tab after saving asks nothing")

        # On disk, through the library: shape 1's point 0 moved, everything else kept.
        hit = run_tool(args.tool, "hit", zigzag, "35", "15").stdout
        check("point 0 of shape 1: (35, 15)" in hit, "filigra hit finds the moved point: " + hit)
        hit = run_tool(args.tool, "hit", zigzag, "25", "5").stdout
        check("point 1 of shape 0: (25, 5)" in hit, "shape 0 is unchanged: " + hit)
        hit = run_tool(args.tool, "hit", zigzag, "100", "50").stdout
        check("point 1 of shape 2: (100, 50)" in hit, "shape 2 is unchanged: " + hit)
        check(run_tool(args.tool, "check", zigzag).returncode == 0, "the saved file is clean")

        # A change made on disk meanwhile is never overwritten silently.
        other = b"<LINE>[3][WIDTH=5][NP=2][XYLIST=0,0,100,100]\r\n"
        with open(zigzag, "wb") as f:
            f.write(other)
        # Clicking the shape again keeps it selected and gives the drawing the keys; the
        # right arrow key nudges the shape.
        ActionChains(driver).move_to_element_with_offset(svg, *screen(driver, 55, 55)).click().perform()
        wait_for(driver, lambda d: d.execute_script(
            "return document.activeElement === document.getElementById('pattern-svg')"),
            "the drawing has the keys")
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        wait_for(driver, lambda d: shape_points(d) == [[36, 15], [76, 95]],
                 "the arrow key moves the shape by one unit")
        driver.find_element("id", "save-pattern").click()
        wait_for(driver, lambda d: d.find_element("id", "dialog-title").text == "Changed on disk",
                 "saving a file changed on disk asks first")
        check("上書きしますか？" in driver.find_element("id", "dialog-library").text,
              "one dialog asks about the change on disk and the library's question")
        driver.find_element("id", "dialog-cancel").click()
        wait_for(driver, lambda d: d.find_element("id", "dialog").get_attribute("open") is None,
                 "the dialog closes")
        check(open(zigzag, "rb").read() == other, "the other change is kept")
        driver.find_element("id", "save-pattern").click()
        wait_for(driver, lambda d: d.find_element("id", "dialog-title").text == "Changed on disk",
                 "asked again")
        driver.find_element("id", "dialog-alt").click()
        wait_for(driver, lambda d: len(d.find_elements("css selector", "#pattern-findings li")) == 1,
                 "Reload shows the file as it is on disk")
        check(open(zigzag, "rb").read() == other, "reloading writes nothing")

        # --- a new definition from three patterns, and its preview ---
        driver.find_element("id", "new-definition-name").send_keys("mine.KZS")
        driver.find_element("id", "new-definition").click()
        preview = driver.find_element("id", "preview-svg")
        wait_for(driver, lambda d: "returned 0" in d.find_element("id", "preview-result").text,
                 "a definition without patterns draws the red cross")
        red = driver.execute_script(
            "return [...document.querySelectorAll('#preview-svg path')]"
            ".some(p => p.getAttribute('stroke') === '#ff0000')")
        check(red, "the preview is drawn in red")
        for part, name in (("start", "arrow-tail.KSP"), ("middle", "arrow-shaft.KSP"),
                           ("end", "arrow-head.KSP")):
            count = int(preview.get_attribute("data-previews") or 0)
            Select(driver.find_element("id", "def-" + part)).select_by_value(name)
            wait_for(driver, lambda d, c=count: int(preview.get_attribute("data-previews") or 0) > c,
                     "the preview is drawn again after choosing " + name)
        wait_for(driver, lambda d: "returned 1" in d.find_element("id", "preview-result").text,
                 "with three patterns KazariSenDraw returns 1")
        red = driver.execute_script(
            "return [...document.querySelectorAll('#preview-svg path')]"
            ".some(p => p.getAttribute('stroke') === '#ff0000')")
        check(not red, "the preview is no longer red")
        comment = driver.find_element("id", "def-comment")
        comment.send_keys("矢印の線")
        driver.find_element("id", "def-width").click()
        wait_for(driver, lambda d: "modified" in d.find_element("id", "definition-flags").text,
                 "the definition is modified")
        driver.find_element("id", "save-definition").click()
        wait_for(driver, lambda d: status_text(d).startswith("Saved"), "the new definition saves")
        saved = open(os.path.join(folder, "mine.KZS"), "rb").read()
        check(saved == ('START="arrow-tail.KSP"\r\nMIDDLE="arrow-shaft.KSP"\r\n'
                        'END="arrow-head.KSP"\r\nCOMMENT="矢印の線"\r\nHABA=200\r\n')
              .encode("cp932"), "the definition is stored in CP932: " + repr(saved))
        checked = run_tool(args.tool, "check", os.path.join(folder, "mine.KZS"), "--folder",
                           folder + "/")
        check(checked.returncode == 0, "filigra check finds the new definition clean")

        # --- a name outside the folder, from the page itself ---
        answer = driver.execute_async_script(PAGE_AUTH + """
            const done = arguments[arguments.length - 1];
            fetch('/api/pattern/open', {method: 'POST', headers: {...AUTH, 'Content-Type': 'application/json'},
                  body: JSON.stringify({name: '../outside.KSP'})})
              .then(async r => done([r.status, await r.text()]));""")
        check(answer[0] == 400 and "served folder" in answer[1],
              "a name outside the folder is refused: " + str(answer))

        # A definition with problems opens read-only; converting says what would be lost.
        click_entry(driver, '#definition-list li[data-name="broken.KZS"]')
        wait_for(driver, lambda d: "read-only" in d.find_element("id", "definition-flags").text,
                 "broken.KZS opens read-only")
        check(driver.find_element("id", "def-comment").get_attribute("disabled") is not None,
              "a read-only definition cannot be edited")
        driver.find_element("id", "convert-definition").click()
        wait_for(driver, lambda d: "would be lost" in d.find_element("id", "dialog-text").text,
                 "converting lists what would be lost")
        driver.find_element("id", "dialog-ok").click()
        wait_for(driver, lambda d: "read-only" not in d.find_element("id", "definition-flags").text
                 and d.find_element("id", "def-comment").get_attribute("disabled") is None,
                 "the converted definition can be edited")

        # The refusals asked for above are the only requests that may fail.
        expected = ("/api/pattern/open - Failed to load resource: the server responded with a "
                    "status of 400", "/api/pattern/edit - Failed to load resource: the server "
                    "responded with a status of 422")
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"
                  and not any(x in e["message"] for x in expected)]
        check(not errors, "no errors in the page's console: " + str(errors))
        if args.screenshot:
            click_entry(driver, '#definition-list li[data-name="mine.KZS"]')
            wait_for(driver, lambda d: d.find_element("id", "definition-name").text == "mine.KZS",
                     "mine.KZS opens again")
            driver.execute_script(
                "const w = document.getElementById('def-width'); w.value = '200';"
                "w.dispatchEvent(new Event('change'));")
            wait_for(driver, lambda d: "HABA= 200" in d.find_element("id", "definition-findings").text
                     or d.find_element("id", "definition-flags").text.find("modified") >= 0,
                     "HABA= takes 200")
            click_entry(driver, '#pattern-list li[data-name="wave.KSP"]')
            wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "wave.KSP",
                     "wave.KSP opens")
            wave = driver.find_element("id", "pattern-svg")
            ActionChains(driver).move_to_element_with_offset(wave, *screen(driver, 0, 50)).click().perform()
            width = driver.execute_script("return innerWidth")
            driver.set_window_size(1400, 1480)
            driver.execute_script("window.scrollTo(0, 0)")
            # The picture once the page has laid itself out at the new size and painted a
            # frame after it: the resize seen, then two animation frames.
            wait_for(driver, lambda d: d.execute_script("return innerHeight") > 1000
                     or d.execute_script("return innerWidth") != width,
                     "the window takes its new size")
            driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "requestAnimationFrame(() => requestAnimationFrame(() => done()));")
            driver.save_screenshot(args.screenshot)
    finally:
        driver.quit()
        stop_studio(process, kill=True)
        check(process.returncode == 0, "the studio stops on SIGTERM")
        shutil.rmtree(work, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
