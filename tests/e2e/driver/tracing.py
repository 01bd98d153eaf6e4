"""What a program does with files and sockets, from strace: it runs with
fresh home, cache, config, data and runtime folders, and its trace is read
for every file it opens for writing, every change to the file system,
every socket that is not a local one, every connection, every listening
socket."""

import os
import re
import shutil
import subprocess
import tempfile

WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")
OPEN = re.compile(r'^(\d+) +(open|openat|openat2|creat)\((?:AT_FDCWD, )?"([^"]*)"(.*)$')
CHANGES = re.compile(r'^(\d+) +(mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat2?|link|linkat|symlink|symlinkat|'
                     r'truncate|chmod|fchmodat|chown|fchownat|utimensat|mknod|mknodat)\((.*)$')
SOCKET = re.compile(r"^(\d+) +socket\((AF_\w+)")
CONNECT = re.compile(r'^(\d+) +connect\(\d+, \{sa_family=AF_UNIX, sun_path=@?"([^"]*)"')
BIND = re.compile(r"^(\d+) +bind\(")
FOLDERS = {"home": "HOME", "cache": "XDG_CACHE_HOME", "config": "XDG_CONFIG_HOME", "data": "XDG_DATA_HOME",
           "runtime": "XDG_RUNTIME_DIR"}


def bus_path(address):
    """The socket path of a D-Bus address such as unix:path=/tmp/x,guid=…"""
    match = re.search(r"(?:path|abstract)=([^,;]+)", address or "")
    return match.group(1) if match else None


def a11y_bus_address():
    reply = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, text=True, check=True)
    return reply.stdout.strip()


def findings(trace, allowed_sockets, allowed_folders):
    """What in an strace log (-f, %file and %network) the program must not
    do; it may make the allowed folders."""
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
            if match.group(2) == "mkdir" and any(match.group(3).startswith(f'"{folder}"')
                                                 for folder in allowed_folders):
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


def check_findings():
    """The patterns must catch what strace writes, or a clean trace proves
    nothing."""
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
    assert len(findings(bad, set(), {"/run/user/1"})) == 8, findings(bad, set(), {"/run/user/1"})
    good = "\n".join([
        '12 openat(AT_FDCWD, "/usr/share/fonts/a.ttf", O_RDONLY) = 6',
        '12 openat(AT_FDCWD, "/dev/null", O_RDWR) = 3',
        '12 mkdir("/run/user/1", 0700) = -1 EEXIST (File exists)',
        '12 connect(3, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X5"}, 21) = 0',
    ])
    assert findings(good, {"/tmp/.X11-unix/X5"}, {"/run/user/1"}) == []


class Trace:
    """strace around a program, and the fresh folders it is given."""

    def __init__(self):
        self._root = tempfile.mkdtemp()
        self.folders = {name: os.path.join(self._root, name) for name in FOLDERS}
        for folder in self.folders.values():
            os.mkdir(folder, 0o700)
        self._log = os.path.join(self._root, "trace")
        self.wrapper = ["strace", "-f", "-qq", "-e", "trace=%file,%network", "-e", "signal=none", "-o", self._log]

    def env(self, base):
        """base, with the program's folders the fresh ones."""
        env = dict(base, **{variable: self.folders[name] for name, variable in FOLDERS.items()})
        if "ASAN_OPTIONS" in env:
            # LeakSanitizer cannot run in a process that strace traces.
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        return env

    def problems(self, display, buses, empty_folders=()):
        """Once the program has ended: what it did that it must not, and what
        it left in its folders; it may connect to its display and the buses,
        and make the empty folders (paths within its config folder, say)."""
        with open(self._log) as file:
            trace = file.read()
        made = {os.path.join(self._root, folder) for folder in empty_folders}
        # Qt makes sure the runtime folder exists (it is ours, given to it,
        # and stays empty).
        problems = findings(trace, {display, *buses}, {self.folders["runtime"], *made})
        if f'sun_path="{display}"' not in trace and f'sun_path=@"{display}"' not in trace:
            problems.append(f"strace did not see the program connect to its display {display}")
        for name, folder in self.folders.items():
            left = [os.path.relpath(os.path.join(where, entry), folder) for where, folders, files in os.walk(folder)
                    for entry in folders + files if os.path.join(where, entry) not in made]
            if left:
                problems.append(f"left in the {name} folder: {left}")
        return problems

    def close(self):
        shutil.rmtree(self._root, ignore_errors=True)
