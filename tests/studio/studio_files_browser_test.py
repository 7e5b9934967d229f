#!/usr/bin/python3
"""The catalogue's file operations in headless Chromium, at two window sizes.

On a temporary copy of the example patterns, with real clicks: a pattern open in the editor
shows the units beside it (after itself, and as a definition of the folder draws it
between its start and its end); it is renamed (a name without its extension gets it) and the editor follows the new name; a
rename onto an existing name is refused and changes nothing, one to the same name asks nothing;
a name typed with a lower-case extension gets no second one; a duplicate has the same
bytes; a delete is asked first (Cancel keeps the file) and an open deleted pattern stays
open, unsaved; a definition is saved as a new name and the editor goes on with it.

Usage: studio_files_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (check, click, dialog_open, make_driver, outcome,  # noqa: E402
                             start_studio, stop_studio, text_of, wait_for, pattern_tool)
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

SIZES = ((1400, 900), (1024, 700))


def answer_dialog(driver, typed, button):
    wait_for(driver, dialog_open, "the dialog opens")
    if typed is not None:
        field = driver.find_element("id", "dialog-input")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(typed)
    driver.find_element("id", button).click()
    wait_for(driver, lambda d: not dialog_open(d), "the dialog closes")


def seam(driver, side):
    """The drawing of the unit on the side, or None."""
    return driver.execute_script(
        f"const g = document.querySelector('#pattern-svg g.seam[data-side=\"{side}\"]');"
        "return g ? g.innerHTML : null;")


def choose(driver, select_id, label):
    """Chooses an option with a real click on the list and on the option."""
    Select(driver.find_element("id", select_id)).select_by_visible_text(label)


def entry(kind, name):
    return f'#{kind}-list li[data-name="{name}"]'


def listed(driver, kind, name):
    return len(driver.find_elements("css selector", entry(kind, name))) > 0


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_at(tool, patterns, width, height):
    size = f" ({width}x{height})"
    work = tempfile.mkdtemp(prefix="studio-files-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(patterns, folder)
    at = lambda name: os.path.join(folder, name)
    wave, zigzag, ridge = read(at("wave.KSP")), read(at("zigzag.KSP")), read(at("ridge.KSP"))
    process, url = start_studio(tool, folder)
    driver = make_driver((width, height))
    try:
        driver.get(url)
        click(driver, entry("pattern", "wave.KSP"))
        wait_for(driver, lambda d: text_of(d, "pattern-name") == "wave.KSP", "wave.KSP opens" + size)

        # The seams: the units beside it, as itself and as a definition that names it draws them.
        pattern_tool(driver, "show-seams").click()
        wait_for(driver, lambda d: seam(d, "before") is not None and seam(d, "after") is not None,
                 "the neighbours are drawn" + size)
        itself = seam(driver, "before")
        check(itself == seam(driver, "after"), "after itself, both neighbours are this pattern" + size)
        labels = [o.get_attribute("textContent") for o in driver.find_elements("css selector", "#seam-with option")]
        check("wave.KZS: start → middle → end" in labels, "wave.KZS is offered, naming it its middle" + size)
        pattern_tool(driver, "seam-with")
        choose(driver, "seam-with", "wave.KZS: start → middle → end")
        wait_for(driver, lambda d: seam(d, "before") not in (None, itself),
                 "the start is drawn before it" + size)
        check(seam(driver, "after") not in (None, itself, seam(driver, "before")),
              "and the end after it, each its own pattern" + size)
        pattern_tool(driver, "show-seams").click()
        wait_for(driver, lambda d: seam(d, "before") is None, "the neighbours go away" + size)

        # Rename the open pattern; the name gets its extension, the editor follows it.
        click(driver, entry("pattern", "wave.KSP") + " .file-rename")
        answer_dialog(driver, "wave-renamed", "dialog-ok")
        wait_for(driver, lambda d: listed(d, "pattern", "wave-renamed.KSP"),
                 "the catalogue lists the new name" + size)
        check(not os.path.exists(at("wave.KSP")) and read(at("wave-renamed.KSP")) == wave,
              "the file is renamed, its bytes kept" + size)
        check(text_of(driver, "pattern-name") == "wave-renamed.KSP",
              "the open pattern follows its new name" + size)
        check(not listed(driver, "pattern", "wave.KSP"), "the old name is gone from the list" + size)
        wait_for(driver, lambda d: "open" in d.find_element(
            "css selector", entry("pattern", "wave-renamed.KSP")).get_attribute("class"),
            "the list marks the new name open" + size)

        # Onto an existing name: refused, nothing changes.
        click(driver, entry("pattern", "zigzag.KSP") + " .file-rename")
        answer_dialog(driver, "ridge.KSP", "dialog-ok")
        wait_for(driver, lambda d: "exists" in text_of(d, "status"),
                 "a rename onto an existing name is refused" + size)
        check(read(at("zigzag.KSP")) == zigzag and read(at("ridge.KSP")) == ridge,
              "both files are left as they were" + size)

        # The name left as it was (with or without its extension): nothing is asked of the
        # server, nothing changes.
        for typed in (None, "zigzag"):
            click(driver, entry("pattern", "zigzag.KSP") + " .file-rename")
            answer_dialog(driver, typed, "dialog-ok")
            wait_for(driver, lambda d: text_of(d, "status") == "zigzag.KSP keeps its name",
                     f"a rename to the same name ({typed or 'as offered'}) does nothing: "
                     + text_of(driver, "status") + size)
        check(read(at("zigzag.KSP")) == zigzag, "the file is left as it was" + size)

        # An extension typed in lower case is the extension: none is added.
        click(driver, entry("pattern", "zigzag.KSP") + " .file-duplicate")
        answer_dialog(driver, "zz.ksp", "dialog-ok")
        wait_for(driver, lambda d: listed(d, "pattern", "zz.ksp") or listed(d, "pattern", "zz.ksp.KSP"),
                 "the duplicate with a lower-case extension is listed" + size)
        check(os.path.exists(at("zz.ksp")) and not os.path.exists(at("zz.ksp.KSP")),
              "a lower-case extension gets no second one: " + str(sorted(os.listdir(folder))) + size)

        # Duplicate: the same bytes under the new name.
        click(driver, entry("pattern", "zigzag.KSP") + " .file-duplicate")
        answer_dialog(driver, "zigzag-2", "dialog-ok")
        wait_for(driver, lambda d: listed(d, "pattern", "zigzag-2.KSP"),
                 "the duplicate is listed" + size)
        check(read(at("zigzag-2.KSP")) == zigzag and read(at("zigzag.KSP")) == zigzag,
              "the duplicate has the same bytes, the original stays" + size)

        # Delete asks first: Cancel keeps the file.
        click(driver, entry("pattern", "zigzag-2.KSP") + " .file-delete")
        wait_for(driver, dialog_open, "a delete asks first" + size)
        check("zigzag-2.KSP" in text_of(driver, "dialog-title"), "the question names the file" + size)
        answer_dialog(driver, None, "dialog-cancel")
        wait_for(driver, lambda d: "Not deleted" in text_of(d, "status"), "Cancel says so" + size)
        check(os.path.exists(at("zigzag-2.KSP")), "Cancel keeps the file" + size)
        click(driver, entry("pattern", "zigzag-2.KSP") + " .file-delete")
        answer_dialog(driver, None, "dialog-ok")
        wait_for(driver, lambda d: not listed(d, "pattern", "zigzag-2.KSP"),
                 "the deleted file leaves the list" + size)
        check(not os.path.exists(at("zigzag-2.KSP")), "Delete deletes the file" + size)

        # The open pattern deleted: it stays open, marked as not saved.
        click(driver, entry("pattern", "wave-renamed.KSP") + " .file-delete")
        answer_dialog(driver, None, "dialog-ok")
        wait_for(driver, lambda d: "modified" in text_of(d, "pattern-flags"),
                 "the deleted open pattern is marked modified" + size)
        check(text_of(driver, "pattern-name") == "wave-renamed.KSP", "and stays open" + size)

        # Save as for a definition.
        definition = read(at("zigzag.KZS"))
        click(driver, entry("definition", "zigzag.KZS"))
        wait_for(driver, lambda d: text_of(d, "definition-name") == "zigzag.KZS",
                 "zigzag.KZS opens" + size)
        click(driver, "#save-definition-as")
        answer_dialog(driver, "zigzag-copy", "dialog-ok")
        wait_for(driver, lambda d: text_of(d, "definition-name") == "zigzag-copy.KZS",
                 "the definition editor goes on with the new name" + size)
        check(os.path.exists(at("zigzag-copy.KZS")), "save as writes the new file" + size)
        check(read(at("zigzag.KZS")) == definition, "the old definition is untouched" + size)
        wait_for(driver, lambda d: listed(d, "definition", "zigzag-copy.KZS"),
                 "the catalogue lists the saved definition" + size)
    finally:
        driver.quit()
        stop_studio(process, timeout=10)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    args = parser.parse_args()
    for width, height in SIZES:
        files_at(args.tool, args.patterns, width, height)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
