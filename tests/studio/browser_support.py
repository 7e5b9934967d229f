"""What the studio's browser tests share: the studio started on a folder, headless Chromium
driven by Selenium, and the checks each test counts.

Each test puts its own folder first on sys.path and imports this module from there.
"""

import atexit
import os
import shutil
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import (NoSuchElementException, StaleElementReferenceException,
                                        TimeoutException)
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 20  # seconds for anything the page does

# For a script run in the studio's page: the headers that show the token the page keeps in
# its tab's storage, as the page's own requests do (`AUTH` in the script).
PAGE_AUTH = ("const AUTH = {Authorization: 'Bearer ' + "
             "(sessionStorage.getItem('filigra-studio-token') || '')};")

# Every check that failed, in order; a test ends with a failure when there is any.
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def run_tool(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, text=True, check=False)


def folder_of(files, prefix):
    """A new temporary folder (the caller removes it) with a folder "patterns" of the files
    given ({name: text}, written byte for byte): (work, patterns)."""
    work = tempfile.mkdtemp(prefix=prefix)
    folder = os.path.join(work, "patterns")
    os.makedirs(folder)
    for name, text in files.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(text.encode("ascii"))
    return work, folder


_state_home = None


def state_home():
    """The state folder ($XDG_STATE_HOME) of the studios a test starts: one of the test's own,
    removed at its end, so that no journal of unsaved documents reaches the user's folder or
    another test."""
    global _state_home
    if _state_home is None:
        _state_home = tempfile.mkdtemp(prefix="filigra-studio-state-")
        atexit.register(shutil.rmtree, _state_home, True)
    return _state_home


def start_studio(tool, folder, *options, state=None):
    """The studio serving the folder (with the command's options given), and the address it
    printed; `state`: its state folder ($XDG_STATE_HOME) instead of the test's own."""
    environment = dict(os.environ, XDG_STATE_HOME=state or state_home())
    process = subprocess.Popen([tool, "studio", folder, *options], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=environment)
    line = process.stdout.readline().strip()
    if not line.startswith("http://127.0.0.1:"):
        process.kill()
        raise SystemExit("the studio printed no address: " + line + process.stderr.read())
    return process, line


def chromium_path():
    """The browser: $FILIGRA_CHROMIUM, else chromium (or chromium-browser) on PATH."""
    for candidate in (os.environ.get("FILIGRA_CHROMIUM"), shutil.which("chromium"),
                      shutil.which("chromium-browser")):
        if candidate:
            return candidate
    raise SystemExit("no chromium found: install it or set FILIGRA_CHROMIUM")


def driver_path():
    """The driver: $FILIGRA_CHROMEDRIVER, else chromedriver on PATH."""
    path = os.environ.get("FILIGRA_CHROMEDRIVER") or shutil.which("chromedriver")
    if not path:
        raise SystemExit("no chromedriver found: install it or set FILIGRA_CHROMEDRIVER")
    return path


def make_driver(size=(1400, 1200), downloads=None, browser_log=False):
    """Headless Chromium with a window of size (width, height). With downloads, the files
    the page downloads go to that folder without asking; with browser_log, every message of
    the page's console is kept for driver.get_log("browser")."""
    options = Options()
    options.binary_location = chromium_path()
    # Nothing reaches for the network: the page is served on loopback and loads nothing else.
    for argument in ("--headless=new", "--disable-gpu", f"--window-size={size[0]},{size[1]}",
                     "--disable-dev-shm-usage", "--no-first-run", "--disable-quic",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync"):
        options.add_argument(argument)
    # Chromium's sandbox does not start as root; a user keeps it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if downloads is not None:
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
    if browser_log:
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(driver_path()), options=options)
    if downloads is not None:
        driver.execute_cdp_cmd("Page.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": downloads})
    return driver


def wait_for(driver, condition, what):
    """Waits until condition(driver) holds; a check that fails if it never does."""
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


def click_found(driver, find, what, shown_in="the page"):
    """Clicks what `find` finds; the page redraws its lists and forms on every answer, so an
    element found just before a redraw is found again. If it never is, a check that fails
    says that shown_in shows what."""
    for _ in range(WAIT * 10):
        try:
            find(driver).click()
            return
        except (StaleElementReferenceException, NoSuchElementException, IndexError):
            time.sleep(0.1)
    check(False, shown_in + " shows " + what)


def click(driver, selector, shown_in="the page"):
    """Clicks the element of the CSS selector (a real click at its middle), found again while
    the page draws it anew; shown_in names where it is missing if it never appears."""
    click_found(driver, lambda d: d.find_element("css selector", selector), selector, shown_in)


def click_entry(driver, selector):
    """Clicks a catalogue entry where a person aims, at its first part (the thumbnail, or
    its name), not at its middle, where its buttons may lie in a narrow catalogue; the
    catalogue is drawn anew after every save."""
    click_found(driver, lambda d: d.find_element("css selector", selector).find_element(
        "css selector", ":scope > *"), selector, "the catalogue")


def text_of(driver, element_id):
    return driver.find_element("id", element_id).text


def status_text(driver):
    return text_of(driver, "status")


def dialog_open(driver):
    return driver.find_element("id", "dialog").get_attribute("open") is not None


def leaving_asks(driver):
    """Whether closing the tab now would ask first: the page's beforeunload handler, run on
    an event of its own (headless Chromium shows no dialog for it)."""
    return driver.execute_script(
        "const e = new Event('beforeunload', {cancelable: true});"
        "window.dispatchEvent(e); return e.defaultPrevented;")


def stop_studio(process, timeout=WAIT, kill=False):
    """Stops the studio with SIGTERM and waits up to timeout seconds for it; with kill, one
    that is still running then is killed instead of failing the test."""
    process.terminate()
    if not kill:
        process.wait(timeout=timeout)
        return
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()


def outcome(failed="failed"):
    """The test's exit status, after a line that sums its checks up ("N failed")."""
    if failures:
        print(f"{len(failures)} {failed}", flush=True)
        return 1
    print("all passed", flush=True)
    return 0


def png_pixels(data):
    """An 8-bit RGB or RGBA PNG (a screenshot) as (width, height, pixel), pixel(x, y) giving
    (r, g, b)."""
    import struct
    import zlib
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
            if depth != 8 or colour not in (2, 6) or chunk[12] != 0:
                raise ValueError(f"a PNG of depth {depth}, colour type {colour}, interlace {chunk[12]}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, above = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = above[i]
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                corner = above[i - channels] if i >= channels else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(row)
        above = row

    def pixel(x, y):
        at = x * channels
        return tuple(rows[y][at:at + 3])
    return width, height, pixel


def pattern_pixel(driver, x, y):
    """The window's position (CSS pixels, not rounded) of a pattern point: through the view
    the editor shows (data-view) and the drawing's transform on the screen, whatever size
    the drawing has been given."""
    return driver.execute_script(
        "const s = document.getElementById('pattern-svg');"
        "const [ox, oy, sx, sy] = s.dataset.view.split(',').map(Number);"
        "const p = new DOMPoint(arguments[0] * sx / 100 + ox, arguments[1] * sy / 100 + oy)"
        "  .matrixTransform(s.getScreenCTM());"
        "return [p.x, p.y];", x, y)


def pattern_offset(driver, x, y):
    """A pattern point as a whole-pixel offset from the drawing's centre, for
    move_to_element_with_offset."""
    px, py = pattern_pixel(driver, x, y)
    left, top, width, height = driver.execute_script(
        "const r = document.getElementById('pattern-svg').getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];")
    return round(px - left - width / 2), round(py - top - height / 2)


def drawing_units(driver, svg_id):
    """The screen pixels per unit of an SVG's own drawing (its viewBox) as it is shown."""
    return driver.execute_script(
        "return document.getElementById(arguments[0]).getScreenCTM().a;", svg_id)


def page_scrolls(driver):
    """How far the page itself can scroll, across and down (the workspace never does)."""
    return driver.execute_script(
        "const e = document.scrollingElement;"
        "return [e.scrollWidth - e.clientWidth, e.scrollHeight - e.clientHeight];")


def pattern_tool(driver, element_id):
    """The pattern's tool of that id, its menu opened first as a person opens it (a real
    click on the menu's name) when the tool is in a closed one."""
    menu = driver.execute_script(
        "const m = document.getElementById(arguments[0]).closest('details.menu');"
        "return m && !m.open ? m.querySelector('summary') : null;", element_id)
    if menu is not None:
        menu.click()
        wait_for(driver, lambda d: d.find_element("id", element_id).is_displayed(),
                 f"the menu of {element_id} opens")
    return driver.find_element("id", element_id)
