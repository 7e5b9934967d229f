#!/usr/bin/env python3
"""The studio killed (SIGKILL) in the middle of edits loses no edit that was journalled.

A real `filigra studio` edits a pattern, a definition and a scene; once the journal holds a
first round of edits, a second round is sent, its first half waited for in the journal, and
the studio is killed right after the rest. The journal files left are whole, each holds the
half's last edit or a later one, and a studio started again offers each document back and
recovers exactly that edit.

Usage: studio_kill_test.py --tool FILIGRA --examples EXAMPLES_FOLDER
"""

import argparse
import glob
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT = 30  # seconds for anything the studio does
FIRST = 5  # edits of the first round, journalled before the kill
SECOND = 12  # edits of the second round, the kill right after them
HALF = FIRST + SECOND // 2  # the last edit journalled, waited for, before the kill

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


class Studio:
    def __init__(self, tool, folder, state):
        self.process = subprocess.Popen([tool, "studio", folder], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True,
                                        env=dict(os.environ, XDG_STATE_HOME=state))
        line = self.process.stdout.readline().strip()
        match = re.match(r"http://127\.0\.0\.1:(\d+)/\?token=(\w+)$", line)
        if not match:
            self.process.kill()
            raise SystemExit("the studio printed no address: " + line + self.process.stderr.read())
        self.port = int(match.group(1))
        self.token = match.group(2)

    def post(self, path, body):
        body = dict(body, page="kill-test")
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        connection.request("POST", path, json.dumps(body),
                           {"Host": f"127.0.0.1:{self.port}",
                            "Authorization": "Bearer " + self.token,
                            "Content-Type": "application/json"})
        response = connection.getresponse()
        text = response.read().decode("utf-8")
        connection.close()
        if response.status != 200:
            raise SystemExit(f"{path} {body}: {response.status} {text}")
        return json.loads(text)


# Each document: its route, its file, the edit number i as a change, and the edit number
# read back from an answer and from a journal's bytes.
DOCUMENTS = [
    ("pattern", "zigzag.KSP",
     lambda i: {"op": "TranslateRecord", "index": 0, "dx": 1, "dy": 0},
     lambda state: int(state["shapes"][0]["points"][0][0]),
     lambda data: int(re.search(rb"XYLIST=(-?\d+)", data).group(1))),
    ("definition", "zigzag.KZS",
     lambda i: {"comment": f"edit-{i}"},
     lambda state: int(state["comment"].split("-")[1]),
     lambda data: int(re.search(rb'COMMENT="edit-(\d+)"', data).group(1))),
    ("scene", "lines.json",
     lambda i: {"op": "set", "call": 0, "key": "lineRed", "value": i},
     lambda state: state["calls"][0]["record"]["lineRed"],
     lambda data: int(re.search(rb'"lineRed": (\d+)', data).group(1))),
]
EDITS = {"pattern": "/api/pattern/edit", "definition": "/api/definition/set",
         "scene": "/api/scene/edit"}


def journals(state):
    """The journal files, by their document's kind, with their whole bytes (None when a file
    is not a whole journal)."""
    found = {}
    for path in glob.glob(os.path.join(state, "filigra", "studio", "*", "*.journal")):
        with open(path, "rb") as file:
            data = file.read()
        head, _, body = data.partition(b"\n\n")
        lines = head.split(b"\n")
        kind = lines[1].split(b" ")[1].decode() if len(lines) > 4 else "?"
        length = int(lines[4].split(b" ")[1]) if len(lines) > 4 else -1
        found[kind] = body if length == len(body) else None
    return found


def edit_in(kind, data):
    for name, _, _, _, read in DOCUMENTS:
        if name == kind and data is not None:
            return read(data)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="filigra-kill-test-")
    try:
        folder = os.path.join(root, "served")
        state = os.path.join(root, "state")
        shutil.copytree(args.examples, folder)
        for name in ("zigzag.KSP", "zigzag.KZS"):
            shutil.copy(os.path.join(folder, "patterns", name), os.path.join(folder, name))
        studio = Studio(args.tool, folder, state)
        docs = {}
        start = {}
        for kind, name, _, value, _ in DOCUMENTS:
            opened = studio.post(f"/api/{kind}/open", {"name": name})
            docs[kind] = opened["doc"]
            start[kind] = value(opened) if kind == "pattern" else 0

        def edit(i, kinds=None):
            for kind, _, change, value, _ in DOCUMENTS:
                if kinds is not None and kind not in kinds:
                    continue
                answer = studio.post(EDITS[kind], dict(change(i), doc=docs[kind]))
                check_value = value(answer) - start[kind]
                if check_value != i:
                    raise SystemExit(f"{kind}: edit {i} answered as {check_value}")

        # The first round, document by document, the definition's last: its edits come
        # within a second of each other and no request follows them, so the studio writes
        # them by itself once the second has passed.
        for kind in ("scene", "pattern", "definition"):
            for i in range(1, FIRST + 1):
                edit(i, [kind])
        # The first round journalled: a state, waited for.
        def journalled(number):
            found = journals(state)
            return all(edit_in(kind, found.get(kind)) is not None and
                       edit_in(kind, found.get(kind)) - start[kind] == number for kind in docs)

        def wait_journalled(number, what):
            deadline = time.monotonic() + WAIT
            while not journalled(number) and time.monotonic() < deadline:
                time.sleep(0.05)  # polling the files for the state, not waiting for a time
            check(journalled(number), what)

        wait_journalled(FIRST, "the first round of edits is journalled for every document, "
                               "without a request")
        # The second round: its first half journalled, then the rest and the kill at once.
        for i in range(FIRST + 1, HALF + 1):
            edit(i)
        wait_journalled(HALF, f"edit {HALF} is journalled for every document")
        for i in range(HALF + 1, FIRST + SECOND + 1):
            edit(i)
        studio.process.send_signal(signal.SIGKILL)
        studio.process.wait(timeout=WAIT)
        check(studio.process.returncode == -signal.SIGKILL, "the studio was killed")

        left = journals(state)
        check(sorted(left) == sorted(docs), f"one journal a document is left: {sorted(left)}")
        kept = {}
        for kind in docs:
            data = left.get(kind)
            check(data is not None, f"the {kind}'s journal is whole")
            number = edit_in(kind, data)
            kept[kind] = None if number is None else number - start[kind]
            check(kept[kind] is not None and HALF <= kept[kind] <= FIRST + SECOND,
                  f"the {kind}'s journal holds the last edit journalled ({kept[kind]}), "
                  f"none before edit {HALF} lost")

        again = Studio(args.tool, folder, state)
        try:
            offers = again.post("/api/recovery/list", {})
            by_name = {offer.get("name"): offer for offer in offers["journals"]}
            for kind, name, _, value, _ in DOCUMENTS:
                offer = by_name.get(name)
                check(offer is not None and offer["readable"] and not offer["changedOnDisk"],
                      f"the {kind} is offered back, readable, its file unchanged")
                if offer is None:
                    continue
                recovered = again.post(f"/api/{kind}/open", {"name": name,
                                                             "recover": offer["journal"]})
                check(recovered["modified"] and value(recovered) - start[kind] == kept[kind],
                      f"the {kind} recovers edit {kept[kind]}")
        finally:
            again.process.terminate()
            again.process.wait(timeout=WAIT)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
