"""A Wayland session of its own: a headless sway, and a virtual keyboard
whose keys carry the times the test chooses."""

import json
import os
import re
import shutil
import subprocess
import tempfile

from driver.processes import start
from driver.waiting import wait_for


class Sway:
    """A headless sway of its own. It refuses to run as root, so as root it
    runs as nobody, in a runtime folder of that user; root reaches its
    socket all the same. shm_preload (tests/wayland/shm_in_memory.cpp)
    keeps its shared memory out of /dev/shm, which a chroot may not let
    nobody write."""

    # The death signal set after the change of user, which clears it.
    AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--pdeathsig", "KILL"]

    def __init__(self, shm_preload):
        self._folder = tempfile.mkdtemp()
        os.chmod(self._folder, 0o755)
        self._runtime = os.path.join(self._folder, "run")
        as_root = os.geteuid() == 0
        if as_root:
            subprocess.run(["install", "-d", "-o", "nobody", "-g", "nogroup", "-m", "700", self._runtime], check=True)
        else:
            os.mkdir(self._runtime, 0o700)
        config = os.path.join(self._folder, "config")
        with open(config, "w") as file:
            file.write("xwayland disable\n")
        os.chmod(config, 0o644)
        # Where nobody can read it, which a build under /root is not.
        preload = os.path.join(self._folder, os.path.basename(shm_preload))
        shutil.copy(shm_preload, preload)
        os.chmod(preload, 0o644)
        command = ["env", "-i", f"HOME={self._folder}", f"XDG_RUNTIME_DIR={self._runtime}", "PATH=/usr/bin:/bin",
                   f"LD_PRELOAD={preload}", "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                   "sway", "-c", config]
        if as_root:
            command = [*self.AS_NOBODY, *command]
        self._log = tempfile.TemporaryFile()
        self.process = start(command, stdout=self._log, stderr=subprocess.STDOUT)
        try:
            self.socket = wait_for(self._socket, 30, "sway's socket")
        except BaseException:
            self.close()
            raise

    def _socket(self):
        if self.process.poll() is not None:
            raise RuntimeError("sway ended at start")
        found = [name for name in os.listdir(self._runtime) if re.fullmatch(r"wayland-\d+", name)]
        return os.path.join(self._runtime, found[0]) if found else None

    def ipc(self, command):
        """What swaymsg answers, as JSON text."""
        socket = next(name for name in os.listdir(self._runtime) if name.startswith("sway-ipc."))
        return subprocess.run(["swaymsg", "-s", os.path.join(self._runtime, socket), "-r", "-t", command],
                              check=True, capture_output=True, text=True).stdout

    def output_size(self):
        """The width and height of sway's one output."""
        rect = json.loads(self.ipc("get_outputs"))[0]["rect"]
        return rect["width"], rect["height"]

    def window_origin(self):
        """Where the program's window's content begins on the output."""
        window = self.windows()[0]
        return window["rect"]["x"] + window["window_rect"]["x"], window["rect"]["y"] + window["window_rect"]["y"]

    def windows(self):
        """The programs' windows in sway's tree, as sway describes them."""
        def walk(node):
            yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from walk(child)
        return [node for node in walk(json.loads(self.ipc("get_tree"))) if node.get("app_id")]

    def close(self):
        """Ends sway; what it printed, and how it ended if it ended first."""
        ended = self.process.poll()
        if ended is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        subprocess.run(["rm", "-rf", self._folder])
        self._log.seek(0)
        output = self._log.read().decode("utf-8", "replace")
        return output if ended is None else f"{output}\nsway ended by itself, status {ended}"


class VirtualKeyboard:
    """Keys with the times the test chooses, through the compositor's
    virtual-keyboard protocol (tests/wayland/virtual_keyboard.cpp). Its keymap
    is us,ru; keys are named by their US character, and the group picks the
    layout."""

    # evdev keycodes of the US keys.
    CODES = {**{c: 16 + i for i, c in enumerate("qwertyuiop[]")}, **{c: 30 + i for i, c in enumerate("asdfghjkl;'")},
             **{c: 44 + i for i, c in enumerate("zxcvbnm,.")}, **{c: 2 + i for i, c in enumerate("1234567890")},
             "\t": 15, "\r": 28, "\b": 14, " ": 57}
    RUSSIAN = dict(zip("йцукенгшщзхъфывапролджэячсмитьбю", "qwertyuiop[]asdfghjkl;'zxcvbnm,."))
    SHIFT = 1
    LOCK = 2
    CONTROL = 4
    CAPS_LOCK = 58
    HOME = 102
    END = 107

    def __init__(self, program, env):
        self._held = 0
        self._locked = 0
        self.process = start([program], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the virtual keyboard did not start")

    def _send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise RuntimeError(f"the virtual keyboard failed at {line!r}")

    def hold(self, modifiers):
        """Holds modifiers (SHIFT) down for the keys that follow; 0 lets go.
        The compositor takes them from this, not from the keys."""
        self._held = modifiers
        self._send(f"mods {modifiers} 0 {self._locked} 0")

    def lock(self, locked):
        """Sets the locked modifiers (LOCK) with no key, as another keyboard
        of the seat would."""
        self._locked = locked
        self._send(f"mods {self._held} 0 {locked} 0")

    def caps_lock(self, time_ms):
        """The Caps Lock key as a compositor's xkb state reports it: its
        press with the lock as it was; held, Lock is down and locked; the
        release unlocks it if it was locked before."""
        was = self._locked
        self._send(f"key {time_ms % 2**32} {self.CAPS_LOCK} 1")
        self._send(f"mods {self._held | self.LOCK} 0 {self.LOCK} 0")
        self._send(f"key {(time_ms + 1) % 2**32} {self.CAPS_LOCK} 0")
        self._locked = 0 if was else self.LOCK
        self._send(f"mods {self._held} 0 {self._locked} 0")

    def type(self, text, times):
        """Presses and releases each character's key at its time."""
        for char, time_ms in zip(text, times):
            group = 1 if char in self.RUSSIAN else 0
            self._send(f"mods {self._held} 0 {self._locked} {group}")
            self.key(self.CODES[self.RUSSIAN.get(char, char)], time_ms)

    def hold_key(self, char, time_ms):
        """Presses the key of char at its time and holds it down: Qt repeats
        it, as the compositor's repeat rate says."""
        self._send(f"key {time_ms % 2**32} {self.CODES[char]} 1")

    def let_go_key(self, char, time_ms):
        self._send(f"key {time_ms % 2**32} {self.CODES[char]} 0")

    def chord(self, modifiers, code, time_ms):
        """Presses a key at its time with modifiers (CONTROL | SHIFT) held."""
        self._send(f"mods {self._held | modifiers} 0 {self._locked} 0")
        self.key(code, time_ms)
        self._send(f"mods {self._held} 0 {self._locked} 0")

    def key(self, code, time_ms):
        """Presses a key at its time and releases it a millisecond later."""
        self._send(f"key {time_ms % 2**32} {code} 1")
        self._send(f"key {(time_ms + 1) % 2**32} {code} 0")

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=10)


class VirtualPointer:
    """A pointer whose buttons carry the times the test chooses, through the
    compositor's virtual pointer protocol (tests/wayland/virtual_pointer.cpp)."""

    MIDDLE_BUTTON = 0x112  # evdev's BTN_MIDDLE

    def __init__(self, program, env):
        self.process = start([program], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the virtual pointer did not start")

    def _send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise RuntimeError(f"the virtual pointer failed at {line!r}")

    def click(self, point, size, button, time_ms):
        """Moves to point of an output of size, and presses and releases
        button there, a millisecond apart."""
        self._send(f"move {time_ms % 2**32} {point[0]} {point[1]} {size[0]} {size[1]}")
        self._send(f"button {time_ms % 2**32} {button} 1")
        self._send(f"button {(time_ms + 1) % 2**32} {button} 0")

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=10)


class Clipboard:
    """The compositor's clipboard, or its primary selection, held by
    wl-copy until closed; signal() stops the holder (SIGSTOP), say."""

    def __init__(self, env, selection="clipboard"):
        self._env = env
        self._primary = ["--primary"] if selection == "primary" else []
        self._holder = None

    def set(self, text):
        self.close()
        self._holder = subprocess.Popen(["wl-copy", "--foreground", *self._primary], env=self._env,
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._holder.stdin.write(text.encode())
        self._holder.stdin.close()
        # A paste before wl-copy holds the selection would get the old text.
        wait_for(lambda: self._read() == text.encode(), 10, "wl-copy to hold the selection")

    def _read(self):
        return subprocess.run(["wl-paste", "--no-newline", *self._primary], env=self._env, capture_output=True,
                              timeout=10).stdout

    def signal(self, number):
        self._holder.send_signal(number)

    def close(self):
        if self._holder:
            self._holder.kill()
            self._holder.wait()
            self._holder = None
