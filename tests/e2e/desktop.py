"""A private X display for driving the real program: Xvfb, key events that
the X server itself spaces out (XTest), the server's own timestamps of every
key press (XRecord), and the program's window read through its accessibility
interface (AT-SPI); and Orca itself, headless."""

import json
import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unicodedata

from Xlib import X, XK, Xatom, display
from Xlib.ext import record, xtest
from Xlib.protocol import rq
from Xlib.protocol.event import ClientMessage

# Beyond Latin-1: AltGr's ISO_Level3_Shift and the Russian letters.
XK.load_keysym_group("xkb")
XK.load_keysym_group("cyrillic")


class Timeout(Exception):
    pass


def wait_for(condition, timeout, what):
    """Polls condition until it returns something true; never a fixed sleep."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.01)


class Xvfb:
    """An Xvfb server on a display number it picks itself."""

    def __init__(self, size="1024x768x24"):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=[write_fd], stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class XSettings:
    """The desktop's settings as GTK reads them on X11 (and Qt through its
    GTK platform theme): an XSETTINGS manager of our own on the display,
    holding string settings such as Net/ThemeName."""

    def __init__(self, display_name, settings):
        self._display = display.Display(display_name)
        root = self._display.screen().root
        self._window = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent)
        self._property = self._display.intern_atom("_XSETTINGS_SETTINGS")
        self._serial = 0
        self.set(settings)
        selection = self._display.intern_atom(f"_XSETTINGS_S{self._display.get_default_screen()}")
        self._window.set_selection_owner(selection, X.CurrentTime)
        manager = ClientMessage(window=root, client_type=self._display.intern_atom("MANAGER"),
                                data=(32, [X.CurrentTime, selection, self._window.id, 0, 0]))
        root.send_event(manager, event_mask=X.StructureNotifyMask)
        self._display.sync()

    def set(self, settings):
        """Replaces every setting; a client sees the change at once."""
        self._serial += 1

        def padded(data):
            return data + b"\0" * (-len(data) % 4)

        body = b""
        for name, value in settings.items():
            name, value = name.encode(), value.encode()
            # A string setting: type 1, its name, the serial it last changed at, its value.
            body += struct.pack("<BxH", 1, len(name)) + padded(name)
            body += struct.pack("<II", self._serial, len(value)) + padded(value)
        data = struct.pack("<BxxxII", 0, self._serial, len(settings)) + body
        self._window.change_property(self._property, self._property, 8, data)
        self._display.sync()

    def close(self):
        self._display.close()


class KeyRecorder:
    """Records (keycode, server time) of every key press on the display, on a
    connection of its own, independently of any client."""

    def __init__(self, display_name):
        self._control = display.Display(display_name)
        self._data = display.Display(display_name)
        self._context = self._control.record_create_context(
            0, [record.AllClients],
            [{"core_requests": (0, 0), "core_replies": (0, 0),
              "ext_requests": (0, 0, 0, 0), "ext_replies": (0, 0, 0, 0),
              "delivered_events": (0, 0), "device_events": (X.KeyPress, X.KeyPress),
              "errors": (0, 0), "client_started": False, "client_died": False}])
        # The data connection must see the context.
        self._control.sync()
        self._lock = threading.Lock()
        self._presses = []
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        self._data.record_enable_context(self._context, self._on_record)
        self._data.record_free_context(self._context)

    def _on_record(self, reply):
        if reply.category != record.FromServer or reply.client_swapped:
            return
        data = reply.data
        while data:
            event, data = rq.EventField(None).parse_binary_value(data, self._data.display, None, None)
            if event.type == X.KeyPress:
                with self._lock:
                    self._presses.append((event.detail, event.time))

    def presses(self, first=0, count=None):
        with self._lock:
            end = len(self._presses) if count is None else first + count
            return self._presses[first:end]

    def count(self):
        with self._lock:
            return len(self._presses)

    def close(self):
        self._control.record_disable_context(self._context)
        self._control.flush()
        self._thread.join(timeout=10)


class Keyboard:
    """Key presses sent through XTest; each waits in the server for its delay
    in milliseconds, so the spacing does not depend on this process."""

    def __init__(self, display_name):
        self._name = display_name
        self._display = display.Display(display_name)
        # Key presses sent so far, to pair with what a KeyRecorder records.
        self.presses_sent = 0

    def use_layout(self, layout):
        """Switches the display's keyboard to an XKB layout ("de", "ru")."""
        subprocess.run(["setxkbmap", "-display", self._name, layout], check=True)
        # The old connection keeps the old mapping.
        self._display.close()
        self._display = display.Display(self._name)

    def keycode(self, char):
        name = {"\t": "Tab", "\r": "Return", "\b": "BackSpace", " ": "space", ".": "period"}.get(char, char)
        if unicodedata.name(char, "").startswith("CYRILLIC "):
            # "CYRILLIC SMALL LETTER SOFT SIGN" is the keysym Cyrillic_softsign.
            kind, _, letter = unicodedata.name(char).split(" ", 3)[1:]
            letter = letter.replace(" ", "")
            name = "Cyrillic_" + (letter.lower() if kind == "SMALL" else letter)
        return self.keycode_of(name)

    def keycode_of(self, keysym_name):
        code = self._display.keysym_to_keycode(XK.string_to_keysym(keysym_name))
        if not code:
            raise ValueError(f"no key for {keysym_name!r}")
        return code

    def type(self, text, gaps_ms):
        """Types text; gaps_ms[i] is the server-side delay before key i."""
        self.press([self.keycode(char) for char in text], gaps_ms)

    def press(self, codes, gaps_ms):
        """Presses and releases keys by keycode, gaps as in type()."""
        for index, (code, gap) in enumerate(zip(codes, gaps_ms)):
            xtest.fake_input(self._display, X.KeyPress, code, time=gap)
            xtest.fake_input(self._display, X.KeyRelease, code)
            self.presses_sent += 1
            # The server's input queue holds a few hundred events and drops
            # what overflows it; a round trip every hundred keys lets it
            # drain, and the client still receives them as one flood.
            if index % 100 == 99:
                self._display.sync()
        self._display.sync()

    def chord(self, *names):
        """Presses the named keys together, e.g. chord("Shift_L", "Tab")."""
        codes = [self.keycode_of(name) for name in names]
        for code in codes:
            xtest.fake_input(self._display, X.KeyPress, code)
            self.presses_sent += 1
        for code in reversed(codes):
            xtest.fake_input(self._display, X.KeyRelease, code)
        self._display.sync()

    def drag(self, start, end):
        """Drags with the left button between two root coordinates."""
        xtest.fake_input(self._display, X.MotionNotify, x=start[0], y=start[1])
        xtest.fake_input(self._display, X.ButtonPress, 1)
        xtest.fake_input(self._display, X.MotionNotify, x=(start[0] + end[0]) // 2, y=end[1], time=20)
        xtest.fake_input(self._display, X.MotionNotify, x=end[0], y=end[1], time=20)
        xtest.fake_input(self._display, X.ButtonRelease, 1, time=20)
        self._display.sync()

    def primary_selection_owner(self):
        """The id of the window that owns the PRIMARY selection, 0 for none."""
        owner = self._display.get_selection_owner(Xatom.PRIMARY)
        return owner if isinstance(owner, int) else owner.id

    def focus(self, window_id):
        window = self._display.create_resource_object("window", window_id)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self._display.sync()

    def unfocus(self):
        """Takes the keyboard focus from every window, keys go nowhere."""
        self._display.set_input_focus(X.NONE, X.RevertToNone, X.CurrentTime)
        self._display.sync()

    def window_named(self, title):
        """The id of a mapped window whose _NET_WM_NAME is title, or None."""
        net_name = self._display.intern_atom("_NET_WM_NAME")
        utf8 = self._display.intern_atom("UTF8_STRING")
        # A window manager may have put the window inside a frame of its own.
        stack = list(self._display.screen().root.query_tree().children)
        while stack:
            window = stack.pop()
            prop = window.get_full_property(net_name, utf8)
            if (prop and prop.value.decode("utf-8", "replace") == title
                    and window.get_attributes().map_state == X.IsViewable):
                return window.id
            stack.extend(window.query_tree().children)
        return None

    def window_manager_running(self):
        check = self._display.intern_atom("_NET_SUPPORTING_WM_CHECK")
        return self._display.screen().root.get_full_property(check, X.AnyPropertyType) is not None


def time_text(elapsed_ms):
    return f"{elapsed_ms // 1000}:{elapsed_ms % 1000}"


def parse_time_text(text):
    seconds, millis = text.split(":")
    return int(seconds) * 1000 + int(millis)


def server_elapsed(presses):
    """Milliseconds from the first to the last of recorded (keycode, time)
    presses, across a wrap of the server's 32-bit clock."""
    return (presses[-1][1] - presses[0][1]) % 2**32


def program_env(display_name, accessible, base=None):
    """The environment a Qt program runs in on the given display, reachable
    over AT-SPI or not."""
    env = dict(os.environ if base is None else base, DISPLAY=display_name, QT_QPA_PLATFORM="xcb")
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    if accessible:
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return env


TIME_PATTERN = re.compile(r"^\d+:\d+$")
# The time label's name, in the session's language.
SUMMARY_SAID = re.compile(r"(?:Last result: time|Последний результат: время) (.+?) (?:seconds?|секунд\w*) "
                          r"(.+?) (?:milliseconds?|миллисекунд\w*)\.")
# A result as announced, with its placing, or as "where am I" finds it again.
RESULT_SAID = re.compile(r"[Вв]ремя (.+?) секунд\w* (.+?) миллисекунд\w*\. (?:(.+?)\. )?Средняя скорость (.+) в секунду\.")


def said_number(words):
    """A number as the program says it: digits, and a last one or two
    written out before a feminine noun ("20 одна")."""
    return sum({"одна": 1, "две": 2}.get(word) or int(word) for word in words.split())


def said_speed(text):
    """The average as the label shows it ("11,66", "2.50") from its words
    ("11 целых 66 сотых символа в секунду", "2.50 characters per second"), or
    None."""
    fraction = re.fullmatch(r"(.+) цел\w+ (.+) сот\w+ символа в секунду", text)
    whole = re.fullmatch(r"(.+) символ\w* в секунду", text)
    english = re.fullmatch(r"(\d+)(?:\.(\d\d))? characters? per second", text)
    if fraction:
        return f"{said_number(fraction[1])},{said_number(fraction[2]):02d}"
    if whole:
        return f"{said_number(whole[1])},00"
    if english:
        return f"{english[1]}.{english[2] or '00'}"
    return None


def heard_placing(text):
    """What a spoken result says of the time's place in the list."""
    found = RESULT_SAID.search(text)
    return found[3] if found else None


def heard_result(text):
    """(time text, average with a decimal comma) that a spoken result
    gives a listener, or None where text says no result."""
    found = RESULT_SAID.search(text)
    if not found:
        return None
    seconds, milliseconds, _, speed = found.groups()
    average = said_speed(speed + " в секунду")
    if average is None:
        return None
    return f"{said_number(seconds)}:{said_number(milliseconds)}", average


class Accessible:
    """The program's window as assistive technology sees it."""

    def __init__(self, app_name):
        import pyatspi
        self._pyatspi = pyatspi
        self._app_name = app_name

    def app(self):
        desktop = self._pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == self._app_name:
                return app
        return None

    def description_changes_said(self):
        """Whether the program is built for a screen reader that says each
        change of the focused field's description: with Qt 6.8, for Debian
        13's Orca 48, and not with Qt 6.4, for Debian 12's Orca 43. Then the
        training field's description leaves the last result out, and the
        mark's coming is said there, not announced."""
        version = tuple(int(part) for part in self.app().toolkitVersion.split(".")[:2])
        return version >= (6, 8)

    def _walk(self):
        """(node, role, name) of every object of the window but the
        announcements, which come and go at their own pace (a reader queries
        one only as it speaks it). An object gone meanwhile, an entry of a
        list just emptied say, is left out."""
        from gi.repository import GLib
        app = self.app()
        if app is None:
            return []
        found, stack = [], [app]
        while stack:
            node = stack.pop()
            try:
                if node is None or node.getRole() == self._pyatspi.ROLE_NOTIFICATION:
                    continue
                seen = (node, node.getRole(), node.name)
                children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            except GLib.GError:
                continue
            found.append(seen)
            # In the order they stand, depth first.
            stack.extend(reversed(children))
        return found

    def nodes(self):
        return [node for node, _, _ in self._walk()]

    def by_role(self, role):
        return [node for node, its_role, _ in self._walk() if its_role == role]

    def labels(self):
        return [name for _, role, name in self._walk() if role == self._pyatspi.ROLE_LABEL]

    def time_label(self):
        """The label that shows the last time; its name says it in words."""
        return next((node for node in self.by_role(self._pyatspi.ROLE_LABEL)
                     if SUMMARY_SAID.match(node.name)), None)

    def average_label(self):
        """The label that shows the average; its name says it in words."""
        return next((node for node in self.by_role(self._pyatspi.ROLE_LABEL) if said_speed(node.name)), None)

    def average_shown(self):
        """The average as the label shows it ("11,66"), from its name."""
        label = self.average_label()
        return said_speed(label.name) if label else ""

    def time_shown(self):
        """The last time as the label shows it ("0:241"), from its name."""
        label = self.time_label()
        found = SUMMARY_SAID.match(label.name) if label else None
        return f"{said_number(found[1])}:{said_number(found[2])}" if found else ""

    def field(self, caption):
        for node, role, name in self._walk():
            if name == caption and role in (self._pyatspi.ROLE_TEXT, self._pyatspi.ROLE_ENTRY,
                                            self._pyatspi.ROLE_PASSWORD_TEXT):
                return node
        return None

    @staticmethod
    def text_of(node):
        text = node.queryText()
        return text.getText(0, text.characterCount)

    @staticmethod
    def mistyped(field):
        """Whether the field says its text has gone wrong."""
        return field.description.split(". ")[0] == MISTYPED

    def caps_lock_warned(self):
        """The captions of the fields that show the Caps Lock warning inside
        them."""
        def warns(field):
            children = (field.getChildAtIndex(i) for i in range(field.childCount))
            return any(child is not None and child.name == CAPS_LOCK_WARNING
                       and child.getState().contains(self._pyatspi.STATE_SHOWING) for child in children)

        return [caption for caption in (REFERENCE_CAPTION, TRAINING_CAPTION) if warns(self.field(caption))]

    def press(self, caption):
        for node in self.by_role(self._pyatspi.ROLE_PUSH_BUTTON):
            if node.name == caption:
                node.queryAction().doAction(0)
                return True
        return False


class ScreenReaderListener:
    """Another process on the accessibility bus that listens to the program as
    a screen reader does: for its objects' events, and (keys) for every key
    press and release, which it lets through. It records everything it is
    sent."""

    EVENTS = ("object:text-changed", "object:text-caret-moved", "object:text-selection-changed",
              "object:state-changed:focused",
              "object:state-changed:showing", "focus:", "object:active-descendant-changed", "object:property-change",
              "object:announcement")

    def __init__(self, keys=True):
        self._lock = threading.Lock()
        self._events = []
        # Keys are answered by a process of their own, so that looking up an
        # event's object never keeps a key waiting.
        self._processes = []
        for what in ("objects", "keys") if keys else ("objects",):
            process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "listen", what],
                                       stdout=subprocess.PIPE, text=True)
            self._processes.append(process)
            if process.stdout.readline().strip() != "ready":
                self.close()
                raise RuntimeError("the listener did not start")
            threading.Thread(target=self._read, args=(process,), daemon=True).start()

    def _read(self, process):
        for line in process.stdout:
            with self._lock:
                self._events.append(json.loads(line))

    def events(self, first=0):
        """Events as dicts: type, role, name, detail1, detail2, data."""
        with self._lock:
            return list(self._events[first:])

    def count(self):
        with self._lock:
            return len(self._events)

    def close(self):
        for process in self._processes:
            process.terminate()
            process.wait(timeout=10)


def _listen(what):
    import ctypes
    import pyatspi

    # Ends with the driver, however it ends (a test's timeout kills it).
    parent = os.getppid()
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    if os.getppid() != parent:
        return

    def record(event):
        try:
            role, name = event.source.getRoleName(), event.source.name
        except Exception:  # the object may be gone already
            role = name = None
        print(json.dumps({"type": event.type, "role": role, "name": name, "detail1": event.detail1,
                          "detail2": event.detail2, "data": str(event.any_data)}), flush=True)

    def keystroke(event):
        print(json.dumps({"type": "keystroke", "role": None, "name": None, "detail1": event.type,
                          "detail2": event.hw_code, "data": event.event_string}), flush=True)
        return False

    if what == "objects":
        pyatspi.Registry.registerEventListener(record, *ScreenReaderListener.EVENTS)
    else:
        pyatspi.Registry.registerKeystrokeListener(keystroke, mask=[0, 1], synchronous=True,
                                                   preemptive=True,
                                                   kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT))
    print("ready", flush=True)
    pyatspi.Registry.start()


class Sway:
    """A headless sway of its own. It refuses to run as root, so as root it
    runs as nobody, in a runtime folder of that user; root reaches its
    socket all the same. shm_preload (tests/wayland/shm_in_memory.cpp)
    keeps its shared memory out of /dev/shm, which a chroot may not let
    nobody write."""

    AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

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
        self.process = subprocess.Popen(command, stdout=self._log, stderr=subprocess.STDOUT)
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
    CAPS_LOCK = 58

    def __init__(self, program, env):
        self._held = 0
        self._locked = 0
        self.process = subprocess.Popen([program], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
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
            code = self.CODES[self.RUSSIAN.get(char, char)]
            self._send(f"key {time_ms % 2**32} {code} 1")
            self._send(f"key {(time_ms + 1) % 2**32} {code} 0")

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=10)


TITLE = "Измеритель-тренажер скорости набора паролей"
APP_NAME = "password-typing-trainer"
REFERENCE_CAPTION = "Эталонная строка:"
TRAINING_CAPTION = "Тренажерное поле:"
MISTYPED = "Опечатка"
CAPS_LOCK_WARNING = "Включён Caps Lock"


def processes():
    """(pid, name, command line) of this user's processes."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.stat(f"/proc/{entry}").st_uid != os.getuid():
                continue
            with open(f"/proc/{entry}/comm") as file:
                name = file.read().strip()
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                command = file.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        found.append((int(entry), name, command))
    return found


def another_orca():
    # Orca names its process "orca"; its command line is Python's.
    return any(name == "orca" for _, name, _ in processes())


class Orca:
    """Orca itself, headless, with a home of its own, so that neither its
    settings nor its speech server are the user's: speech-dispatcher speaks
    through espeak-ng into libao's null device, and Orca's debug log tells
    what it says."""

    def __init__(self, display_name, env=None):
        """display_name: an X display, which Orca 43 needs for its keyboard
        map even on Wayland, where GNOME and Plasma give it Xwayland."""
        # "43.1", or "Orca version 48.1, AT-SPI2 version: 2.56.2".
        said = subprocess.run(["orca", "--version"], capture_output=True, text=True, env=env).stdout
        self.version = int(re.search(r"(\d+)\.\d+", said)[1])
        self.home = tempfile.mkdtemp()
        speechd = os.path.join(self.home, ".config", "speech-dispatcher")
        os.makedirs(speechd)
        with open(os.path.join(speechd, "speechd.conf"), "w") as file:
            file.write('AudioOutputMethod "libao"\n'
                       'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                       'DefaultModule espeak-ng\n')
        with open(os.path.join(self.home, ".libao"), "w") as file:
            file.write("default_driver=null\n")
        # Orca block-buffers a debug file but line-buffers a terminal, so
        # the log is a pseudo-terminal read as it is written.
        self._master, self._slave = pty.openpty()
        tty.setraw(self._slave)
        self._lock = threading.Lock()
        self._said = []
        self._sent = []
        self._clears = 0
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        env = dict(os.environ if env is None else env, DISPLAY=display_name, HOME=self.home,
                   XDG_RUNTIME_DIR=self.home)
        self.process = subprocess.Popen(["orca", f"--debug-file={os.ttyname(self._slave)}"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            *lines, pending = (pending + chunk).split(b"\n")
            for line in lines:
                text = line.decode("utf-8", "replace")
                if "GENERATOR: Clearing cache." in text:
                    with self._lock:
                        self._clears += 1
                if " - SPEECH DISPATCHER: Speaking '" in text:
                    sent = text.split(" - SPEECH DISPATCHER: Speaking '", 1)[1].rsplit("'", 1)[0]
                    with self._lock:
                        self._sent.append(re.sub(r"<[^>]*>", "", sent).strip())
                if " - SPEECH OUTPUT: " in text:
                    said = text.split(" - SPEECH OUTPUT: ", 1)[1].rsplit("{'established'", 1)[0]
                    with self._lock:
                        # A line of flat review ends "'[{…": a list of one.
                        self._said.append(said.strip().rstrip("[").strip().strip("'").strip())

    def spoken(self, first=0):
        """What Orca has said so far, a string per utterance."""
        with self._lock:
            return self._said[first:]

    def sent(self):
        """The texts Orca has handed speech-dispatcher, after its own
        handling of punctuation, SSML marks taken out."""
        with self._lock:
            return list(self._sent)

    def wait_to_say(self, what, condition, first=0, timeout=60):
        """The first utterance from the first'th on that meets condition,
        once Orca has said it."""
        try:
            return wait_for(lambda: next((s for s in self.spoken(first) if condition(s)), None), timeout,
                            f"Orca to say {what}")
        except Timeout:
            raise Timeout(f"Orca did not say {what} in {timeout} s; it said {self.spoken(first)}") from None

    def forget_cached(self, timeout=30):
        """Once Orca has let go of what it read of objects before now. Orca
        48 keeps objects' descriptions for up to 2 s, so a field read again
        within them says what it said then; Orca 43 keeps nothing."""
        if self.version < 48:
            return
        with self._lock:
            clears = self._clears
        wait_for(lambda: self._clears > clears, timeout, "Orca to clear its cache")

    # Orca 43 and 48 register their listeners in one round, window:destroy
    # last. Until then the bridge sends it no events at all: a key typed the
    # moment Orca has said the window's title goes unheard.
    LISTENING = {"Object:StateChanged:Focused", "Window:Destroy"}

    def wait_listening(self, timeout=60):
        """Once Orca has asked for the events it speaks from."""
        address = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True, text=True,
                                 check=True).stdout.strip()

        def listening():
            answer = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply",
                                     "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                     "org.a11y.atspi.Registry.GetRegisteredEvents"], capture_output=True,
                                    text=True).stdout
            strings = re.findall(r'string "([^"]*)"', answer)
            events = {}
            for sender, event in zip(strings[::2], strings[1::2]):
                events.setdefault(sender, set()).add(event.rstrip(":"))
            return any(self.LISTENING <= names for names in events.values())

        wait_for(listening, timeout, "Orca to listen")

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        # Orca's speech server leaves its session; its socket lies in our home.
        for pid, _, command in processes():
            if self.home in command:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        os.close(self._slave)
        os.close(self._master)
        shutil.rmtree(self.home, ignore_errors=True)


ADDONS_OFF = "xcb,xim,wayland,waylandim,notificationitem,kimpanel,classicui,clipboard,unicode,quickphrase"


class Fcitx:
    """fcitx5 on this session's bus, with a configuration of its own: its
    keyboard layout engine, or (engine) another that every field starts
    with, such as "pinyin"; a context manager."""

    def __init__(self, engine=None):
        self.folder = folder = tempfile.mkdtemp()
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_DATA_HOME=os.path.join(folder, "data"), HOME=folder)
        if engine:
            config = os.path.join(folder, "config", "fcitx5")
            os.makedirs(config)
            with open(os.path.join(config, "profile"), "w") as file:
                file.write(f"[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM={engine}\n\n"
                           f"[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                           f"[Groups/0/Items/1]\nName={engine}\nLayout=\n\n[GroupOrder]\n0=Default\n")
            with open(os.path.join(config, "config"), "w") as file:
                file.write("[Behavior]\nActiveByDefault=True\n")
        self.env.pop("DISPLAY", None)
        self.log = open(os.path.join(folder, "fcitx5.log"), "w+")
        self.daemon = subprocess.Popen(["fcitx5", f"--disable={ADDONS_OFF}", "--keep"], env=self.env,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(lambda: self.daemon.poll() is not None or self._on_bus(), 30, "fcitx5 on the bus")
        assert self.daemon.poll() is None, "fcitx5 ended at start"

    def _on_bus(self):
        # Asked so as not to start it: fcitx5-remote would have the bus
        # start a second fcitx5 of the user's, which takes the name first.
        answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                 "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5"],
                                env=self.env, capture_output=True, text=True).stdout
        return "boolean true" in answer

    def program_env(self):
        """The environment for a program that types through it."""
        return dict(os.environ, QT_IM_MODULE="fcitx")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as file:
            return file.read()

    def pause(self):
        self.daemon.send_signal(signal.SIGSTOP)

    def resume(self):
        self.daemon.send_signal(signal.SIGCONT)

    def close(self):
        self.resume()
        self.daemon.terminate()
        self.daemon.wait(timeout=10)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class TrainerWindow:
    """The program in a display of its own, focused on its reference field,
    typed at through XTest and read back through AT-SPI. wrapper runs before
    the program (strace, say); env replaces the environment it starts from;
    xsettings are the desktop's settings (XSettings) from the start."""

    def __init__(self, program, wrapper=(), env=None, record=True, xsettings=None):
        import pyatspi
        self._pyatspi = pyatspi
        self.xvfb = Xvfb()
        self.xsettings = XSettings(self.xvfb.name, xsettings) if xsettings is not None else None
        self.recorder = KeyRecorder(self.xvfb.name) if record else None
        self.keyboard = Keyboard(self.xvfb.name)
        self.output = tempfile.TemporaryFile()
        self.app = subprocess.Popen([*wrapper, program], env=program_env(self.xvfb.name, True, env),
                                    stdout=self.output, stderr=subprocess.STDOUT)
        try:
            self.window = wait_for(lambda: self.keyboard.window_named(TITLE), 60, "the window to map")
            self.a11y = Accessible(APP_NAME)
            self.reference = wait_for(lambda: self.a11y.field(REFERENCE_CAPTION), 60, "the reference field")
            self.training = self.a11y.field(TRAINING_CAPTION)
            assert self.training is not None, "the training field is not named by its caption"
            self.keyboard.focus(self.window)
            wait_for(lambda: self.focused(self.reference), 10, "the reference field's focus")
        except BaseException:
            self.close()
            raise

    def focused(self, node):
        return node.getState().contains(self._pyatspi.STATE_FOCUSED)

    def entries(self):
        return len(self.a11y.by_role(self._pyatspi.ROLE_LIST_ITEM))

    def mask(self):
        """Ticks the mask's check box through AT-SPI, with no focus moved,
        and waits until the training field is a password field."""
        self.a11y.by_role(self._pyatspi.ROLE_CHECK_BOX)[0].queryAction().doAction(0)
        wait_for(lambda: self.a11y.field(TRAINING_CAPTION).getRole() == self._pyatspi.ROLE_PASSWORD_TEXT, 10,
                 "the fields masked")

    def training_length(self):
        """Characters in the training field, shown or masked."""
        return self.a11y.field(TRAINING_CAPTION).queryText().characterCount

    def set_reference(self, text, keys=None):
        """Types text over the reference (by the keysyms named in keys, if
        given) and Tabs on to the training field. Masked, the reference is
        not read back: it gives no text."""
        reference = self.a11y.field(REFERENCE_CAPTION)
        if not self.focused(reference):
            self.keyboard.chord("Shift_L", "Tab")
            wait_for(lambda: self.focused(reference), 10, "Shift+Tab to the reference")
        # Whatever the layout: no letter needed.
        self.keyboard.chord("Home")
        self.keyboard.chord("Shift_L", "End")
        if keys is None:
            self.keyboard.type(text, [0] * len(text))
        else:
            self.keyboard.press([self.keyboard.keycode_of(name) for name in keys], [0] * len(keys))
        self.keyboard.type("\t", [0])
        wait_for(lambda: self.focused(self.a11y.field(TRAINING_CAPTION)), 10, "Tab to the training field")
        if reference.getRole() != self._pyatspi.ROLE_PASSWORD_TEXT:
            actual = Accessible.text_of(reference)
            assert actual == text, f"typed {text!r} into the reference, it holds {actual!r}"

    def server_presses(self, first, count):
        """The server's (keycode, time) of presses first .. first + count - 1."""
        try:
            wait_for(lambda: self.recorder.count() >= first + count, 60, "the recorder to catch up")
        except Timeout:
            seen = self.recorder.count() - first
            raise RuntimeError(f"the server recorded {seen} of {count} key presses") from None
        return self.recorder.presses(first, count)

    def exit(self):
        """Presses the exit button; the program must end, and end well."""
        assert self.a11y.press("Выход"), "no exit button"
        status = self.app.wait(timeout=30)
        assert status == 0, f"exit status {status}"

    def close(self):
        """Ends the program if it still runs; what it printed."""
        if self.app.poll() is None:
            self.app.kill()
        self.app.wait()
        if self.recorder:
            self.recorder.close()
        if self.xsettings:
            self.xsettings.close()
        self.xvfb.close()
        self.output.seek(0)
        return self.output.read().decode("utf-8", "replace")

    def close_and_report(self):
        """close(), printing what the program printed, if anything."""
        output = self.close()
        if output.strip():
            print("program output:\n" + output)


if __name__ == "__main__" and sys.argv[1:2] == ["listen"]:
    _listen(sys.argv[2])
