#!/usr/bin/python3
"""Every example in every help text of the built tool runs from the project root.

The commands and their examples are read from the help texts themselves: "filigra --help"
lists the commands, each command's help its own commands, and an example is a line of a
help text that starts with "  filigra " or "  cp " (the copy an edit works on; a line ending
in a backslash goes on on the next). The examples of one help text run in their order,
through /bin/sh, in a fresh temporary copy of the project's examples/ folder, so that what
they write stays there; each must exit with 0. Then all of them run once more in one shared
copy, the help texts in the opposite order, as a user may run them from the project root in
any order. No example may change a shipped file of examples/ (what changes a pattern works
on a copy of its own). The studio runs until it is stopped: its example passes once it prints
its address.

Usage: help_examples_test.py TOOL PROJECT_ROOT
"""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOL, ROOT = sys.argv[1], sys.argv[2]
TIMEOUT = 120


def help_text(words):
    run = subprocess.run([TOOL, "help", *words], capture_output=True, text=True,
                         timeout=TIMEOUT)
    if run.returncode != 0:
        raise AssertionError(f"filigra help {' '.join(words)}: exit {run.returncode}\n"
                             f"{run.stderr}")
    return run.stdout


def commands_of(text):
    """The commands listed under "Subcommands:"."""
    names = []
    listing = False
    for line in text.splitlines():
        if line.strip().lower() == "subcommands:":
            listing = True
            continue
        if listing:
            m = re.match(r"^  (\S+)\s", line + " ")
            if not m:
                break
            names.append(m.group(1))
    return names


def examples_of(text):
    examples = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith("  filigra ") or lines[i].startswith("  cp "):
            command = lines[i].strip()
            while command.endswith("\\") and i + 1 < len(lines):
                i += 1
                command = command[:-1].rstrip() + " " + lines[i].strip()
            examples.append(command)
        i += 1
    return examples


def run_example(command, folder, env):
    if command.split()[1] == "studio":
        server = subprocess.Popen(command, shell=True, cwd=folder, env=env, text=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            first = server.stdout.readline()
        finally:
            os.killpg(server.pid, 15)
            server.wait(timeout=TIMEOUT)
        return "" if "http://127.0.0.1:" in first else f"no address printed: {first!r}"
    run = subprocess.run(command, shell=True, cwd=folder, env=env, capture_output=True,
                         text=True, stdin=subprocess.DEVNULL, timeout=TIMEOUT)
    if run.returncode != 0:
        return f"exit {run.returncode}\n{run.stdout}{run.stderr}"
    return ""


def tree(folder):
    """Every file below the folder with its bytes."""
    files = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def changed_files(before, folder):
    after = tree(folder)
    return sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))


def main():
    # The studio's state (its journal's folders) in a folder of the test's own.
    state = tempfile.mkdtemp(prefix="filigra-help-state-")
    atexit.register(shutil.rmtree, state, True)
    env = dict(os.environ, LC_ALL="C.UTF-8", XDG_STATE_HOME=state,
               PATH=os.path.dirname(os.path.abspath(TOOL)) + os.pathsep + os.environ["PATH"])
    failures = []
    texts = 0
    ran = 0
    pending = [[]]
    collected = []
    shipped = tree(os.path.join(ROOT, "examples"))
    while pending:
        words = pending.pop(0)
        text = help_text(words)
        texts += 1
        pending.extend(words + [name] for name in commands_of(text))
        examples = examples_of(text)
        where = "filigra " + " ".join(words) if words else "filigra"
        if not examples:
            failures.append(f"{where} --help: no example")
            continue
        # A command's help shows its own use, not only that of others.
        if words and not any(e.split()[1:2] == words[:1] and
                             all(w in e.split() for w in words) for e in examples):
            failures.append(f"{where} --help: no example of '{' '.join(words)}'")
        collected.append((where, examples))
        with tempfile.TemporaryDirectory(prefix="filigra-help-") as folder:
            shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(folder, "examples"))
            for command in examples:
                ran += 1
                failure = run_example(command, folder, env)
                if failure:
                    failures.append(f"{where} --help: {command}: {failure}")
            for name in changed_files(shipped, os.path.join(folder, "examples")):
                failures.append(f"{where} --help: changes the shipped examples/{name}")
    # All of them in one folder, the help texts the other way round.
    with tempfile.TemporaryDirectory(prefix="filigra-help-all-") as folder:
        shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(folder, "examples"))
        for where, examples in reversed(collected):
            for command in examples:
                failure = run_example(command, folder, env)
                if failure:
                    failures.append(f"{where} --help, after the help texts below it: "
                                    f"{command}: {failure}")
        for name in changed_files(shipped, os.path.join(folder, "examples")):
            failures.append(f"the help examples change the shipped examples/{name}")
    print(f"{ran} examples of {texts} help texts")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures or texts < 2 else 0


if __name__ == "__main__":
    sys.exit(main())
