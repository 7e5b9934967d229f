#!/usr/bin/python3
"""The studio's page at the edges of saving, in headless Chromium at two window sizes.

On a temporary copy of the example patterns: an unsaved definition asks before the page is
left; Overwrite, in the one dialog that says the file changed on disk and shows the
library's own overwrite question, writes the studio's version; a definition that opens
read-only cannot be saved.

Usage: studio_page_edges_test.py --tool FILIGRA --patterns EXAMPLES/patterns
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import (NoSuchElementException, StaleElementReferenceException,
                                        TimeoutException)
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 20  # seconds for anything the page does
SIZES = ((1400, 1200), (1024, 700))

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def start_studio(tool, folder):
    process = subprocess.Popen([tool, "studio", folder], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline().strip()
    if not line.startswith("http://127.0.0.1:"):
        process.kill()
        raise SystemExit("the studio printed no address: " + line + process.stderr.read())
    return process, line


def wait_for(driver, condition, what):
    # The page redraws its panels on every answer: an element read while it is being
    # replaced is read again.
    try:
        WebDriverWait(driver, WAIT, ignored_exceptions=(
            StaleElementReferenceException, NoSuchElementException, ValueError)).until(
                lambda d: condition(d))
        return True
    except TimeoutException:
        check(False, what + " (timed out)")
        return False


def click(driver, selector):
    """Clicks an element that the page may be drawing anew."""
    for _ in range(WAIT * 10):
        try:
            driver.find_element("css selector", selector).click()
            return
        except (StaleElementReferenceException, NoSuchElementException):
            time.sleep(0.1)
    check(False, "the page shows " + selector)


def text_of(driver, element_id):
    return driver.find_element("id", element_id).text


def dialog_open(driver):
    return driver.find_element("id", "dialog").get_attribute("open") is not None


def leaving_asks(driver):
    """Whether closing the tab now would ask first: the page's beforeunload handler, run on
    an event of its own (headless Chromium shows no dialog for it)."""
    return driver.execute_script(
        "const e = new Event('beforeunload', {cancelable: true});"
        "window.dispatchEvent(e); return e.defaultPrevented;")


def make_driver(width, height):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     f"--window-size={width},{height}", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def saving_at(tool, patterns, width, height):
    size = f" ({width}x{height})"
    work = tempfile.mkdtemp(prefix="studio-page-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(patterns, folder)
    zigzag = os.path.join(folder, "zigzag.KZS")
    original = open(zigzag, "rb").read()
    process, url = start_studio(tool, folder)
    driver = make_driver(width, height)
    try:
        driver.get(url)
        click(driver, '#definition-list li[data-name="zigzag.KZS"]')
        wait_for(driver, lambda d: text_of(d, "definition-name") == "zigzag.KZS",
                 "zigzag.KZS opens" + size)
        check(not leaving_asks(driver), "an unchanged definition lets the page go" + size)

        # A new comment, taken when the field is left.
        comment = driver.find_element("id", "def-comment")
        comment.clear()
        comment.send_keys("edited")
        driver.find_element("id", "def-width").click()
        wait_for(driver, lambda d: "modified" in text_of(d, "definition-flags"),
                 "the definition is modified" + size)
        check(leaving_asks(driver), "an unsaved definition asks before the page is left" + size)

        # Another program changes the file in place; Save says so in one dialog that also
        # shows the library's own question, and Overwrite writes the studio's version.
        other = original.replace(b"HABA=200", b"HABA=300")
        with open(zigzag, "wb") as f:
            f.write(other)
        click(driver, "#save-definition")
        wait_for(driver, lambda d: dialog_open(d) and text_of(d, "dialog-title") == "Changed on disk",
                 "saving a file changed on disk asks first" + size)
        check("上書きしますか" in text_of(driver, "dialog-library"),
              "the same dialog shows the library's question" + size)
        check(open(zigzag, "rb").read() == other, "nothing is written before Overwrite" + size)
        click(driver, "#dialog-ok")
        wait_for(driver, lambda d: text_of(d, "status").startswith("Saved"),
                 "Overwrite saves" + size)
        saved = open(zigzag, "rb").read()
        check(b'COMMENT="edited"\r\n' in saved and b"HABA=200\r\n" in saved,
              "the studio's version is on disk: " + repr(saved) + size)
        check(not leaving_asks(driver), "a saved definition lets the page go" + size)

        # A definition with problems opens read-only: its Save is off.
        click(driver, '#definition-list li[data-name="broken.KZS"]')
        wait_for(driver, lambda d: "read-only" in text_of(d, "definition-flags"),
                 "broken.KZS opens read-only" + size)
        check(not driver.find_element("id", "save-definition").is_enabled(),
              "Save is off for a read-only definition" + size)
    finally:
        driver.quit()
        process.terminate()
        try:
            process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    args = parser.parse_args()
    for width, height in SIZES:
        saving_at(args.tool, args.patterns, width, height)
    if failures:
        print(f"{len(failures)} failed", flush=True)
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
