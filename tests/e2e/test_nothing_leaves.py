#!/usr/bin/env python3
"""The real program, traced by strace while a reference and an attempt are
typed and the exit button ends it, opens no file for writing, creates or
removes nothing, and connects to nothing but the X display and the D-Bus
buses that carry accessibility. Its home, cache, config and runtime folders
are fresh and must stay empty."""

import os
import re
import subprocess
import sys
import tempfile

from driver.waiting import wait_for
from driver.settings import Desktop

WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")
OPEN = re.compile(r'^(\d+) +(open|openat|openat2|creat)\((?:AT_FDCWD, )?"([^"]*)"(.*)$')
CHANGES = re.compile(r'^(\d+) +(mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat2?|link|linkat|symlink|symlinkat|'
                     r'truncate|chmod|fchmodat|chown|fchownat|utimensat|mknod|mknodat)\((.*)$')
SOCKET = re.compile(r"^(\d+) +socket\((AF_\w+)")
CONNECT = re.compile(r'^(\d+) +connect\(\d+, \{sa_family=AF_UNIX, sun_path=@?"([^"]*)"')
BIND = re.compile(r"^(\d+) +bind\(")


def bus_path(address):
    """The socket path of a D-Bus address such as unix:path=/tmp/x,guid=…"""
    match = re.search(r"(?:path|abstract)=([^,;]+)", address)
    return match.group(1) if match else None


def a11y_bus_address():
    reply = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, text=True, check=True)
    return reply.stdout.strip()


def findings(trace, allowed_sockets, runtime_dir):
    problems = []
    for line in trace.splitlines():
        if match := OPEN.match(line):
            call, path, rest = match.group(2), match.group(3), match.group(4)
            if call != "creat" and not WRITE_FLAGS.search(rest):
                continue
            # /dev/null is no file: opened read-write to stand in for a
            # stream, it stores nothing.
            if path == "/dev/null":
                continue
            problems.append(f"opened for writing: {line}")
        elif match := CHANGES.match(line):
            # Qt makes sure the runtime folder exists (it is ours, given to
            # it, and stays empty); nothing else may be created or changed.
            if match.group(2) == "mkdir" and f'"{runtime_dir}"' in match.group(3):
                continue
            problems.append(f"changes the file system: {line}")
        elif match := SOCKET.match(line):
            if match.group(2) != "AF_UNIX":
                problems.append(f"opens a network socket: {line}")
        elif match := CONNECT.match(line):
            if match.group(2) not in allowed_sockets:
                problems.append(f"connects elsewhere: {line}")
        elif BIND.match(line):
            problems.append(f"listens: {line}")
    return problems


def check_the_checker():
    """The patterns must catch what strace writes, or the test proves nothing."""
    bad = "\n".join([
        '12 openat(AT_FDCWD, "/home/u/.config/x.conf", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3',
        '12 open("/tmp/log", O_RDWR|O_APPEND) = 4',
        '12 creat("/tmp/out", 0644) = 5',
        '12 mkdir("/home/u/.local/share/x", 0700) = 0',
        '12 rename("/tmp/a", "/tmp/b") = 0',
        '12 socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) = 6',
        '12 connect(7, {sa_family=AF_UNIX, sun_path="/run/other.sock"}, 110) = 0',
        '12 bind(8, {sa_family=AF_UNIX, sun_path="/tmp/srv"}, 110) = 0',
    ])
    assert len(findings(bad, set(), "/run/user/1")) == 8, findings(bad, set(), "/run/user/1")
    good = "\n".join([
        '12 openat(AT_FDCWD, "/usr/share/fonts/a.ttf", O_RDONLY) = 6',
        '12 openat(AT_FDCWD, "/dev/null", O_RDWR) = 3',
        '12 mkdir("/run/user/1", 0700) = -1 EEXIST (File exists)',
        '12 connect(3, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X5"}, 21) = 0',
    ])
    assert findings(good, {"/tmp/.X11-unix/X5"}, "/run/user/1") == []


def main(program):
    check_the_checker()
    with tempfile.TemporaryDirectory() as home:
        folders = {name: os.path.join(home, name) for name in ("home", "cache", "config", "data", "runtime")}
        for folder in folders.values():
            os.mkdir(folder, 0o700)
        env = dict(os.environ, HOME=folders["home"], XDG_CACHE_HOME=folders["cache"],
                   XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
                   XDG_RUNTIME_DIR=folders["runtime"])
        if "ASAN_OPTIONS" in env:
            # LeakSanitizer cannot run in a process that strace traces.
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        log = os.path.join(home, "trace")
        strace = ["strace", "-f", "-qq", "-e", "trace=%file,%network", "-e", "signal=none", "-o", log]
        trainer = Desktop(program, "x11", wrapper=strace, env=env)
        try:
            display_socket = f"/tmp/.X11-unix/X{trainer.display.lstrip(':')}"
            allowed_sockets = {
                display_socket,
                # The session bus only tells where the accessibility bus is.
                bus_path(os.environ["DBUS_SESSION_BUS_ADDRESS"]),
                bus_path(a11y_bus_address()),
            }
            trainer.set_reference("hunter2")
            trainer.keyboard.type("hunter2", [0, 40, 40, 40, 40, 40, 40])
            wait_for(lambda: len(trainer.entries()) == 1, 10, "the attempt in the list")
            trainer.exit()
        finally:
            trainer.close()

        with open(log) as trace_file:
            trace = trace_file.read()
        assert f'{display_socket}"' in trace, "strace did not see the program connect to X"
        problems = findings(trace, allowed_sockets, folders["runtime"])
        for name, folder in folders.items():
            left = os.listdir(folder)
            if left:
                problems.append(f"left in the {name} folder: {left}")
        for problem in problems:
            print(problem)
        if problems:
            return 1
        print("nothing leaves the process: passed")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
