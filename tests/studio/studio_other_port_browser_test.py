#!/usr/bin/python3
"""Two studios in one headless Chromium, and a page of another local server on another
port that tries to learn their token and to lock them out.

Cookies do not separate the ports of a host: the browser sends every cookie of 127.0.0.1
to every server there, and a page of any of them can set cookies for all. The token must
reach no other server (not in a cookie, not in a Referer, not in any request the foreign
server sees), the foreign page's cookies and its own requests to the studios must change
nothing, and each studio's page must keep working beside the other's; opening a studio's
token address always brings its page back.

Usage: studio_other_port_browser_test.py --tool FILIGRA --patterns EXAMPLES/patterns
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
from browser_support import (PAGE_AUTH, WAIT, check, make_driver, outcome,  # noqa: E402
                             state_home, stop_studio)
from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


class Studio:
    def __init__(self, tool, folder):
        self.process = subprocess.Popen([tool, "studio", folder], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True,
                                        env=dict(os.environ, XDG_STATE_HOME=state_home()))
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            self.process.kill()
            raise SystemExit("the studio printed no address: " + self.url)
        self.port = int(self.url.split(":")[2].split("/")[0])
        self.page = f"http://127.0.0.1:{self.port}/"
        self.token = self.url.split("token=")[1]

    def stop(self):
        stop_studio(self.process, kill=True)


def foreign_server(ports):
    """A server of another program on 127.0.0.1. Its page sets cookies named like the
    studios' (and like the studio's cookie of old, one for every port) and 400 more, then
    asks each studio for its catalogue and to delete a file, as a page of another site may
    (no-cors, with the browser's cookies). Every request it gets is kept, whole."""
    names = ["filigra_token"] + [f"filigra_token_{p}" for p in ports]
    names += [f"filler{i}" for i in range(400)]
    tossed = "".join(f'document.cookie = "{n}=tossed; path=/";' for n in names)
    asks = "".join(
        f"fetch('http://127.0.0.1:{p}/api/catalogue', {{mode: 'no-cors', credentials: 'include'}}),"
        f"fetch('http://127.0.0.1:{p}/api/file/delete', {{method: 'POST', mode: 'no-cors', "
        f"credentials: 'include', body: JSON.stringify({{name: 'zigzag.KSP', kind: 'pattern'}})}}),"
        for p in ports)
    script = (tossed + f"Promise.allSettled([{asks}]).then(() => "
              "{ document.title = 'tossed'; });")
    page = f"<!doctype html><title>foreign</title><script>{script}</script>"
    seen = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            seen.append(self.requestline + "\n" + str(self.headers))
            body = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.seen = seen
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def api_status(driver):
    """The status of the catalogue and of a change, asked by the page open in the tab."""
    return driver.execute_async_script(PAGE_AUTH + """
        const done = arguments[arguments.length - 1];
        Promise.all([
          fetch('/api/catalogue', {headers: AUTH}).then(r => r.status),
          fetch('/api/pattern/open', {method: 'POST', headers: {...AUTH, 'Content-Type': 'application/json'},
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
                check(len(refused) == 1 and "is a link" in refused[0].get_attribute("title")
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

                # The page's cookies (the browser would send them to every port): none.
                check(driver.get_cookies() == [], f"{size}: the studio sets no cookie")
                # A foreign page on another port: it tosses cookies and asks the studios.
                driver.get(f"http://127.0.0.1:{foreign.server_address[1]}/")
                WebDriverWait(driver, WAIT).until(lambda d: d.title == "tossed")
                # It comes back once more, so that any cookie the browser would send, the
                # foreign server sees.
                driver.get(f"http://127.0.0.1:{foreign.server_address[1]}/again")
                WebDriverWait(driver, WAIT).until(lambda d: d.title == "tossed")
                learnt = [s for s in foreign.seen if first.token in s or second.token in s]
                check(len(foreign.seen) >= 2 and not learnt,
                      f"{size}: the foreign server saw {len(foreign.seen)} requests, "
                      "none with a token")
                check(all(os.path.exists(os.path.join(f, "zigzag.KSP")) for f in folders),
                      f"{size}: the foreign page's requests deleted nothing")
                for studio, mine in ((first, "zigzag.KSP"), (second, "second.KSP")):
                    driver.get(studio.page)
                    catalogue_shows(driver, mine, f"{size}: port {studio.port}'s page "
                                    "beside the tossed cookies")
                    check(api_status(driver) == [200, 200],
                          f"{size}: port {studio.port}'s API beside the tossed cookies")
                    # A request of the page without the header: refused, cookies or not.
                    bare = driver.execute_async_script("""
                        const done = arguments[arguments.length - 1];
                        fetch('/api/catalogue').then(r => done(r.status), e => done(String(e)));""")
                    check(bare == 403, f"{size}: port {studio.port} without the header: {bare}")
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
