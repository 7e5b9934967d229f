#!/usr/bin/python3
"""Two studios in one headless Chromium, and a page of another local server that tosses
cookies at them.

Cookies do not separate the ports of a host: a page of any server on 127.0.0.1 can set a
cookie that the browser then sends to every studio there. Each studio's page must keep
working beside the other's, while a foreign page sets cookies of the studios' names for
their API, and opening a studio's token address must always bring its page back.

Usage: studio_cookie_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns
"""

import argparse
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_support import WAIT, check, make_driver, outcome, stop_studio  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


class Studio:
    def __init__(self, tool, folder):
        self.process = subprocess.Popen([tool, "studio", folder], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            self.process.kill()
            raise SystemExit("the studio printed no address: " + self.url)
        self.port = int(self.url.split(":")[2].split("/")[0])
        self.page = f"http://127.0.0.1:{self.port}/"

    def stop(self):
        stop_studio(self.process, kill=True)


def foreign_server(ports):
    """A server of another program on 127.0.0.1 whose page sets cookies named like the
    studios' (and like the studio's cookie of old, one for every port), for the API only."""
    names = ["filigra_token"] + [f"filigra_token_{p}" for p in ports]
    script = "".join(f'document.cookie = "{n}=tossed; path=/api";' for n in names)
    page = f"<!doctype html><title>foreign</title><script>{script}document.title = 'tossed';</script>"

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def api_status(driver):
    """The status of the catalogue and of a change, asked by the page open in the tab."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        Promise.all([
          fetch('/api/catalogue').then(r => r.status),
          fetch('/api/pattern/open', {method: 'POST', headers: {'Content-Type': 'application/json'},
                body: JSON.stringify({name: 'zigzag.KSP', view: {originX: 50, originY: 50,
                                                                 scaleX: 380, scaleY: 380}})})
            .then(r => r.status)]).then(done, e => done(String(e)));""")


def catalogue_shows(driver, name, what):
    try:
        WebDriverWait(driver, WAIT).until(lambda d: d.find_elements(
            "css selector", f'#pattern-list li[data-name="{name}"]'))
        check(True, what)
    except TimeoutException:
        check(False, what + " (timed out)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="studio-cookies-")
    folders = []
    for name in ("first", "second"):
        folder = os.path.join(work, name)
        shutil.copytree(args.patterns, folder)
        folders.append(folder)
    # The second folder has a pattern of its own, so that each page shows whose it is.
    shutil.copy(os.path.join(folders[1], "zigzag.KSP"), os.path.join(folders[1], "second.KSP"))
    # The first has a link to a file outside, which its catalogue lists as refused.
    with open(os.path.join(work, "passwd"), "w") as outside:
        outside.write("root:x:0:0:a file outside:/root:/bin/sh\n")
    os.symlink(os.path.join(work, "passwd"), os.path.join(folders[0], "x.KSP"))
    studios = [Studio(args.tool, folder) for folder in folders]
    foreign = foreign_server([s.port for s in studios])
    try:
        for size in ("1400,1000", "800,600"):
            driver = make_driver(tuple(int(n) for n in size.split(",")))
            try:
                first, second = studios
                # Two studios side by side: opening the second keeps the first working.
                driver.get(first.url)
                catalogue_shows(driver, "zigzag.KSP", f"{size}: the first studio's page")
                refused = driver.find_elements("css selector", '#pattern-list li.refused[data-name="x.KSP"]')
                check(len(refused) == 1 and "leads out" in refused[0].get_attribute("title")
                      and not refused[0].find_elements("css selector", "svg")
                      and "root:x" not in driver.page_source,
                      f"{size}: a link to a file outside is listed as refused, without contents")
                driver.get(second.url)
                catalogue_shows(driver, "second.KSP", f"{size}: the second studio's page")
                driver.get(first.page)
                catalogue_shows(driver, "zigzag.KSP",
                                f"{size}: the first studio again, after the second")
                check(api_status(driver) == [200, 200],
                      f"{size}: the first studio's API beside the second's cookie")
                driver.get(second.page)
                check(api_status(driver) == [200, 200], f"{size}: the second studio's API")

                # A foreign page on another port tosses cookies of the studios' names.
                driver.get(f"http://127.0.0.1:{foreign.server_address[1]}/")
                WebDriverWait(driver, WAIT).until(lambda d: d.title == "tossed")
                for studio, mine in ((first, "zigzag.KSP"), (second, "second.KSP")):
                    driver.get(studio.page)
                    catalogue_shows(driver, mine, f"{size}: port {studio.port}'s page "
                                    "beside the tossed cookies")
                    check(api_status(driver) == [200, 200],
                          f"{size}: port {studio.port}'s API beside the tossed cookies")
                    # Opening the token address again always brings the page back.
                    driver.get(studio.url)
                    catalogue_shows(driver, mine, f"{size}: port {studio.port}'s token address")
                    check(api_status(driver) == [200, 200],
                          f"{size}: port {studio.port}'s API after its token address")
            finally:
                driver.quit()
    finally:
        foreign.shutdown()
        for studio in studios:
            studio.stop()
        shutil.rmtree(work, ignore_errors=True)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
