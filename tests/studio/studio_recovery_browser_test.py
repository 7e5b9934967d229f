#!/usr/bin/python3
"""Unsaved changes offered back after the studio was killed, in headless Chromium.

A page changes a pattern and a definition and leaves them unsaved; once the studio's journal
holds both, the studio is killed (SIGKILL) and started again. The next page asks about each
in a dialog that shows what differs from the file on disk, with "recover" and "discard":
the recovered document opens modified (its file untouched), the discarded one's journal
goes. Done at 1400x900 (recover the pattern, discard the definition) and again at 1024x700
(recover the definition, discard the pattern), the dialog wholly within the window each time.
A studio whose journal's folder cannot be made warns beside the status line; edits go on.

Usage: studio_recovery_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns
       [--screenshots DIR]  (a picture of each dialog kept there)
"""

import argparse
import glob
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import (check, click_entry, dialog_open, make_driver, outcome,  # noqa: E402
                             start_studio, state_home, stop_studio, text_of, wait_for)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# The editor's drawing: 480 pixels, the pattern's square at origin 50 with scale 380 %.
SIDE = 480
ORIGIN = 50
SCALE = 380


def screen(x, y):
    """A pattern point on the editor's drawing, as an offset from the drawing's centre."""
    return (x * SCALE // 100 + ORIGIN - SIDE // 2, y * SCALE // 100 + ORIGIN - SIDE // 2)


def journals():
    """What the studio's journal holds now: each document's bytes by its kind."""
    held = {}
    for path in glob.glob(os.path.join(state_home(), "filigra", "studio", "*", "*.journal")):
        with open(path, "rb") as file:
            head, _, body = file.read().partition(b"\n\n")
        lines = head.split(b"\n")
        held[lines[1].decode("utf-8", "replace") if len(lines) > 1 else "?"] = body
    return held


def journal_kinds():
    return sorted(journals())


def journalled(pattern, comment):
    """Whether the journal holds the pattern's line and the definition's comment."""
    held = journals()
    return (pattern.encode() in held.get("kind pattern", b"") and
            f'COMMENT="{comment}"'.encode() in held.get("kind definition", b""))


def change_pattern(driver):
    click_entry(driver, '#pattern-list li[data-name="zigzag.KSP"]')
    wait_for(driver, lambda d: d.find_element("id", "pattern-name").text == "zigzag.KSP",
             "zigzag.KSP opens")
    svg = driver.find_element("id", "pattern-svg")
    ActionChains(driver).move_to_element_with_offset(svg, *screen(50, 50)).click().perform()
    wait_for(driver, lambda d: d.find_element("id", "shape-index").text == "1",
             "clicking the drawing selects shape 1")
    ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
    wait_for(driver, lambda d: "modified" in d.find_element("id", "pattern-flags").text,
             "the pattern is modified")


def change_definition(driver, comment):
    click_entry(driver, '#definition-list li[data-name="zigzag.KZS"]')
    wait_for(driver, lambda d: d.find_element("id", "definition-name").text == "zigzag.KZS",
             "zigzag.KZS opens")
    field = driver.find_element("id", "def-comment")
    field.clear()
    field.send_keys(comment)
    driver.find_element("id", "def-width").click()
    wait_for(driver, lambda d: "modified" in d.find_element("id", "definition-flags").text,
             "the definition is modified")


def dialog_within(driver):
    """Whether the dialog and its buttons lie wholly within the window."""
    return driver.execute_script(
        "const inside = (e) => { const r = e.getBoundingClientRect();"
        " return r.width > 0 && r.left >= 0 && r.top >= 0 &&"
        " r.right <= window.innerWidth && r.bottom <= window.innerHeight; };"
        "return ['dialog', 'dialog-ok', 'dialog-alt', 'dialog-cancel', 'dialog-details']"
        ".every((id) => inside(document.getElementById(id)));")


def answer_offers(driver, size, recover, discard, screenshots=None):
    """Answers the two dialogs of the new page: "recover" for the file `recover`, "discard"
    for `discard`."""
    asked = set()
    for _ in range(2):
        if not wait_for(driver, lambda d: dialog_open(d) and
                        text_of(d, "dialog-title").removeprefix("Recover ").rstrip("?")
                        not in asked, f"{size}: the page asks about the kept changes"):
            return
        name = text_of(driver, "dialog-title").removeprefix("Recover ").rstrip("?")
        asked.add(name)
        details = text_of(driver, "dialog-details")
        check(name in (recover, discard), f"{size}: the dialog asks about {name}")
        check("- " in details and "+ " in details,
              f"{size}: the dialog shows what differs from the file on disk ({details!r})")
        check(text_of(driver, "dialog-ok") == "recover" and text_of(driver, "dialog-alt")
              == "discard", f"{size}: the dialog offers \"recover\" and \"discard\"")
        check(dialog_within(driver), f"{size}: the dialog is wholly within the window")
        if screenshots:
            driver.save_screenshot(os.path.join(screenshots, f"recovery-{size}-{name}.png"))
        driver.find_element("id", "dialog-ok" if name == recover else "dialog-alt").click()
        wait_for(driver, lambda d: not dialog_open(d) or
                 text_of(d, "dialog-title") != f"Recover {name}?",
                 f"{size}: the dialog of {name} closes")
    check(asked == {recover, discard}, f"{size}: both documents were offered ({asked})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    parser.add_argument("--screenshots")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="studio-recovery-")
    folder = os.path.join(work, "patterns")
    shutil.copytree(args.patterns, folder)
    files = {name: open(os.path.join(folder, name), "rb").read()
             for name in ("zigzag.KSP", "zigzag.KZS")}
    process, url = start_studio(args.tool, folder)
    driver = make_driver(size=(1400, 900))
    try:
        driver.get(url)
        wait_for(driver, lambda d: d.find_elements("css selector",
                                                   '#pattern-list li[data-name="zigzag.KSP"]'),
                 "the catalogue lists zigzag.KSP")
        check(not dialog_open(driver), "a first start asks about nothing")
        change_pattern(driver)
        change_definition(driver, "kept once")
        rounds = [((1400, 900), "zigzag.KSP", "zigzag.KZS"),
                  ((1024, 700), "zigzag.KZS", "zigzag.KSP")]
        comment = "kept once"
        for number, (size, recover, discard) in enumerate(rounds):
            label = f"{size[0]}x{size[1]}"
            wait_for(driver, lambda d: journalled("XYLIST=26,5,76,95", comment),
                     f"{label}: the journal holds the pattern's and the definition's last change")
            process.send_signal(signal.SIGKILL)
            process.wait()
            driver.quit()
            process, url = start_studio(args.tool, folder)
            driver = make_driver(size=size)
            driver.get(url)
            answer_offers(driver, label, recover, discard, args.screenshots)
            kind = "pattern" if recover.endswith(".KSP") else "definition"
            wait_for(driver, lambda d: d.find_element("id", f"{kind}-name").text == recover
                     and "modified" in d.find_element("id", f"{kind}-flags").text,
                     f"{label}: {recover} is recovered, open and modified")
            if kind == "definition":
                check(driver.find_element("id", "def-comment").get_attribute("value")
                      == "kept again", f"{label}: the recovered definition has its change")
            wait_for(driver, lambda d: journal_kinds() == [f"kind {kind}"],
                     f"{label}: the discarded {discard}'s journal is gone")
            for name, data in files.items():
                with open(os.path.join(folder, name), "rb") as file:
                    check(file.read() == data, f"{label}: {name} on disk is as it was")
            if number == 0:
                # The definition changed again beside the recovered pattern, for the next round.
                comment = "kept again"
                change_definition(driver, comment)
        # A studio whose journal cannot be had: the page says so beside the status line, and
        # edits go on.
        driver.quit()
        stop_studio(process, kill=True)
        blocked = os.path.join(work, "not-a-folder")
        with open(blocked, "w") as file:
            file.write("a file where the state folder would be")
        process, url = start_studio(args.tool, folder, state=blocked)
        driver = make_driver(size=(1400, 900))
        driver.get(url)
        wait_for(driver, lambda d: d.find_element("id", "journal-warning").is_displayed() and
                 "not kept against a crash" in text_of(d, "journal-warning"),
                 "the page warns that unsaved changes are not kept against a crash")
        if args.screenshots:
            driver.save_screenshot(os.path.join(args.screenshots, "journal-warning.png"))
        change_pattern(driver)
        check("modified" in driver.find_element("id", "pattern-flags").text,
              "an edit goes on without the journal")
    finally:
        driver.quit()
        stop_studio(process, kill=True)
        shutil.rmtree(work, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
