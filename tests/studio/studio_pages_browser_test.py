#!/usr/bin/python3
"""A page's own documents, in two tabs of one headless Chromium on one studio.

The tab that changed a pattern (its undo button saying how many steps are kept) and has not saved it previews a definition naming that
pattern with its unsaved change, and says so ("drawn with your unsaved zigzag.KSP"); the
other tab previews the file as it is on disk and says nothing. Once the first tab is closed
and the studio has not heard from it for its page timeout (4 s here), its unchanged
documents are closed and its changed pattern is kept; the other tab, which keeps telling
the studio it is there, keeps its documents.

Usage: studio_pages_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (PAGE_AUTH, check, click_entry, make_driver, outcome,  # noqa: E402
                             pattern_offset, start_studio, stop_studio, wait_for, pattern_tool)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PAGE_TIMEOUT = 4  # seconds: a beat each second, well within it on a loaded machine


def screen(driver, x, y):
    """A pattern point on the editor's drawing, as an offset from the drawing's centre."""
    return pattern_offset(driver, x, y)


def unsaved_note(driver):
    note = driver.find_element("id", "preview-unsaved")
    return "" if note.get_attribute("hidden") is not None else note.text


def previews(driver):
    return int(driver.find_element("id", "preview-svg").get_attribute("data-previews") or 0)


def kept(driver):
    """The documents the studio keeps of pages that have gone, asked from this tab."""
    return driver.execute_async_script(
        PAGE_AUTH + "const done = arguments[arguments.length - 1];"
        "fetch('/api/page/alive', {method: 'POST', credentials: 'omit',"
        " headers: {...AUTH, 'Content-Type': 'application/json'},"
        " body: JSON.stringify({page: 'probe'})})"
        ".then(r => r.json()).then(a => done(a.kept.map(k => k.kind + ' ' + k.name)))"
        ".catch(e => done(['error ' + e]));")


def request(driver, path, body):
    """The status and answer of a POST from this tab, as a page named in the body."""
    return driver.execute_async_script(
        PAGE_AUTH + "const done = arguments[arguments.length - 1];"
        "fetch(arguments[0], {method: 'POST', credentials: 'omit',"
        " headers: {...AUTH, 'Content-Type': 'application/json'},"
        " body: JSON.stringify(arguments[1])})"
        ".then(async r => done([r.status, await r.json()])).catch(e => done([0, String(e)]));",
        path, body)


def open_definition(driver, name):
    before = previews(driver)
    click_entry(driver, f'#definition-list li[data-name="{name}"]')
    wait_for(driver, lambda d: previews(d) > before, f"{name} is previewed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="studio-pages-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    process, url = start_studio(args.tool, folder, "--page-timeout", str(PAGE_TIMEOUT))
    driver = make_driver()
    try:
        driver.get(url)
        first = driver.current_window_handle
        wait_for(driver, lambda d: d.find_elements("css selector",
                                                   '#pattern-list li[data-name="zigzag.KSP"]'),
                 "the catalogue lists zigzag.KSP")
        # The first tab changes zigzag.KSP: shape 1 selected and moved one unit right.
        click_entry(driver, '#pattern-list li[data-name="zigzag.KSP"]')
        wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "zigzag.KSP",
                 "zigzag.KSP opens in the first tab")
        svg = driver.find_element("id", "pattern-svg")
        ActionChains(driver).move_to_element_with_offset(svg, *screen(driver, 50, 50)).click().perform()
        wait_for(driver, lambda d: d.find_element("id", "shape-index").text == "1",
                 "clicking the drawing selects shape 1")
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        wait_for(driver, lambda d: "modified" in d.find_element("id", "pattern-flags").text,
                 "the first tab's pattern is modified")
        check(driver.find_element("id", "undo").get_attribute("title")
              == "Undo (Ctrl+Z): 1 step kept", "the undo button says how many steps are kept")
        # The neighbour units of a line of zigzag.KZS are zigzag.KSP again: this tab's own.
        pattern_tool(driver, "show-seams").click()
        wait_for(driver, lambda d: d.find_element("id", "seam-unsaved").text
                 == "drawn with your unsaved zigzag.KSP",
                 "the neighbour units say they are drawn with the unsaved pattern")
        open_definition(driver, "zigzag.KZS")
        wait_for(driver, lambda d: unsaved_note(d) == "drawn with your unsaved zigzag.KSP",
                 "the first tab's preview says it is drawn with its unsaved pattern")
        mine = driver.execute_script("return document.getElementById('preview-svg').innerHTML")

        # The second tab: the same definition, drawn from the file on disk.
        driver.switch_to.new_window("tab")
        second = driver.current_window_handle
        driver.get(url)
        wait_for(driver, lambda d: d.find_elements("css selector",
                                                   '#definition-list li[data-name="zigzag.KZS"]'),
                 "the second tab lists zigzag.KZS")
        open_definition(driver, "zigzag.KZS")
        check(unsaved_note(driver) == "", "the second tab's preview names no unsaved pattern")
        theirs = driver.execute_script("return document.getElementById('preview-svg').innerHTML")
        check(theirs != mine, "the second tab's preview is not drawn with the first tab's change")
        check(kept(driver) == [], "nothing is kept while both tabs are there")

        # The first tab closes; once the studio has not heard from it, its changed pattern
        # is kept and nothing of the second tab is.
        driver.switch_to.window(first)
        driver.execute_script("window.onbeforeunload = null;")
        driver.close()
        driver.switch_to.window(second)
        wait_for(driver, lambda d: kept(d) == ["pattern zigzag.KSP"],
                 "the closed tab's changed pattern is kept, its definition closed")
        # A page that opens a document and says nothing more: once it is closed, the page
        # timeout has passed since the second tab's last request of its own too, so only
        # the second tab's telling the studio it is there has kept its documents open.
        status, witness = request(driver, "/api/pattern/open", {"name": "wave.KSP", "page": "witness"})
        check(status == 200, "a page that falls silent opens a pattern")
        wait_for(driver, lambda d: request(d, "/api/pattern/draw",
                                           {"doc": witness["doc"], "page": "probe"})[0] == 404,
                 "the silent page's pattern is closed")
        # The second tab's definition is still open: a change of it is taken.
        driver.find_element("id", "def-comment").send_keys(" again")
        driver.find_element("id", "def-width").click()
        wait_for(driver, lambda d: "modified" in d.find_element("id", "definition-flags").text,
                 "the second tab's definition is still open and takes a change")
        check(kept(driver) == ["pattern zigzag.KSP"], "still only the closed tab's pattern is kept")
    finally:
        driver.quit()
        stop_studio(process, kill=True)
        shutil.rmtree(work, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
