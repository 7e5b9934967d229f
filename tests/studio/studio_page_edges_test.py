#!/usr/bin/python3
"""The studio's page at the edges of saving, in headless Chromium at two window sizes.

On a temporary copy of the example patterns: an unsaved definition asks before the page is
left; Overwrite, in the one dialog that says the file changed on disk and shows the
library's own overwrite question, writes the studio's version; a definition that opens
read-only cannot be saved, nor saved as; Ctrl+S while typing in a field saves.

Usage: studio_page_edges_test.py --tool FILIGRA --patterns EXAMPLES/patterns
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (check, click, dialog_open, leaving_asks, make_driver,  # noqa: E402
                             outcome, start_studio, stop_studio, text_of, wait_for)
from selenium.webdriver.common.keys import Keys  # noqa: E402


SIZES = ((1400, 1200), (1024, 700))


def saving_at(tool, patterns, width, height):
    size = f" ({width}x{height})"
    work = tempfile.mkdtemp(prefix="studio-page-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(patterns, folder)
    zigzag = os.path.join(folder, "zigzag.KZS")
    original = open(zigzag, "rb").read()
    process, url = start_studio(tool, folder)
    driver = make_driver((width, height))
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
        check(not driver.find_element("id", "save-definition-as").is_enabled(),
              "Save as is off for a read-only definition" + size)

        # Ctrl+S while typing in a text field saves, with what was typed.
        click(driver, '#definition-list li[data-name="zigzag.KZS"]')
        wait_for(driver, lambda d: text_of(d, "definition-name") == "zigzag.KZS"
                 and "read-only" not in text_of(d, "definition-flags"), "zigzag.KZS opens again" + size)
        comment = driver.find_element("id", "def-comment")
        comment.send_keys(Keys.CONTROL, "a")
        comment.send_keys("typed")
        comment.send_keys(Keys.CONTROL, "s")
        wait_for(driver, lambda d: dialog_open(d) and text_of(d, "dialog-title") == "Replace zigzag.KZS?",
                 "Ctrl+S in the comment field saves: the library asks about the file" + size)
        click(driver, "#dialog-ok")
        wait_for(driver, lambda d: b'COMMENT="typed"\r\n' in open(zigzag, "rb").read(),
                 "the typed comment is saved" + size)
    finally:
        driver.quit()
        stop_studio(process, kill=True)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    args = parser.parse_args()
    for width, height in SIZES:
        saving_at(args.tool, args.patterns, width, height)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
