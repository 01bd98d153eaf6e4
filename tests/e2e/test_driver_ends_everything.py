#!/usr/bin/env python3
"""The end-to-end driver ends everything it starts, also when it is killed
outright, as a test's timeout kills it: a driver runs the program on a
desktop setting (X11 with ibus and Orca; Wayland with fcitx5 and a
listener) and is killed with SIGKILL, no cleanup of its own run; every
process it had started, and Orca's speech server, ends by itself."""

import os
import signal
import subprocess
import sys

from driver.processes import another_orca
from driver.settings import Desktop
from driver.waiting import wait_for

SKIP = 77
SETTINGS = [("x11", "ibus", "orca"), ("wayland", "fcitx5", "listener")]


def children():
    """{pid: parent pid} of every process that is not a zombie."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                stat = file.read()
        except OSError:
            continue
        # The name in brackets may hold spaces.
        state, parent = stat.rsplit(")", 1)[1].split()[:2]
        if state != "Z":
            found[int(entry)] = int(parent)
    return found


def descendants(pid):
    tree = children()
    found, stack = set(), [pid]
    while stack:
        parent = stack.pop()
        for child, its_parent in tree.items():
            if its_parent == parent and child not in found:
                found.add(child)
                stack.append(child)
    return found


def marked(mark):
    """Processes whose command line holds mark (Orca's home, its speech
    server's socket there)."""
    found = set()
    for pid in children():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                if mark.encode() in file.read():
                    found.add(pid)
        except OSError:
            continue
    return found


def drive(program, tools, session, input_method, reader):
    """A driver to be killed: the program on the setting, then nothing."""
    desktop = Desktop(program, session, input_method, reader, wayland_tools=tools)
    desktop.set_reference("qzjvq")
    mark = desktop.orca.home if desktop.orca else ""
    print(f"ready {mark}", flush=True)
    sys.stdin.read()


def main(program, *tools):
    if another_orca():
        print("skipped: another Orca runs for this user, and Orca refuses to start a second")
        return SKIP
    for setting in SETTINGS:
        driver = subprocess.Popen([sys.executable, os.path.abspath(__file__), "drive", program, *tools, *setting],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = driver.stdout.readline().split()
        assert ready[:1] == ["ready"], f"the driver did not start on {setting}"
        started = descendants(driver.pid)
        mark = ready[1] if len(ready) > 1 else None
        if mark:
            started |= marked(mark)
        os.kill(driver.pid, signal.SIGKILL)
        driver.wait()

        def left():
            return {pid for pid in started if pid in children()} | (marked(mark) if mark else set())

        try:
            wait_for(lambda: not left(), 30, "what the driver started to end")
        except Exception:
            leftover = left()
            for pid in leftover:
                os.kill(pid, signal.SIGKILL)
            raise AssertionError(f"{setting}: left running {len(leftover)} of {len(started)}: "
                                 f"{[open(f'/proc/{p}/comm').read().strip() for p in leftover if os.path.exists(f'/proc/{p}')]}")
        print(f"{', '.join(setting)}: all {len(started)} processes the killed driver started ended")
    print("driver ends everything: passed")
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["drive"]:
        drive(sys.argv[2], tuple(sys.argv[3:5]), *sys.argv[5:8])
    else:
        sys.exit(main(*sys.argv[1:]))
