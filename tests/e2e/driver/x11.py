"""An X session of its own: Xvfb, the desktop's settings (XSETTINGS), key
events that the X server itself spaces out (XTest), and the server's own
timestamps of every key press (XRecord)."""

import os
import struct
import subprocess
import threading
import unicodedata

from Xlib import X, XK, Xatom, display, error
from Xlib.ext import record, xtest
from Xlib.protocol import rq
from Xlib.protocol.event import ClientMessage

from driver.processes import start
from driver.waiting import wait_for

# Beyond Latin-1: AltGr's ISO_Level3_Shift and the Russian letters.
XK.load_keysym_group("xkb")
XK.load_keysym_group("cyrillic")


class Xvfb:
    """An Xvfb server on a display number it picks itself."""

    def __init__(self, size="1024x768x24"):
        read_fd, write_fd = os.pipe()
        self.process = start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp"],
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
        try:
            self._control.record_disable_context(self._context)
            self._control.flush()
        except (ConnectionError, error.ConnectionClosedError):
            # The server has gone (a test of a killed X server): nothing
            # records any more.
            pass
        self._thread.join(timeout=10)


class Clipboard:
    """The display's CLIPBOARD, or its PRIMARY selection, owned by xclip
    until closed; signal() stops its owner (SIGSTOP), say."""

    def __init__(self, display_name, selection="clipboard"):
        self._display = display_name
        self._selection = selection
        self._owner = None

    def set(self, text):
        self.close()
        self._owner = subprocess.Popen(["xclip", "-quiet", "-selection", self._selection, "-display", self._display],
                                       stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._owner.stdin.write(text.encode())
        self._owner.stdin.close()
        # A paste before xclip owns the selection would get the old text.
        wait_for(lambda: self._read() == text.encode(), 10, "xclip to own the selection")

    def _read(self):
        return subprocess.run(["xclip", "-o", "-selection", self._selection, "-display", self._display],
                              capture_output=True).stdout

    def signal(self, number):
        self._owner.send_signal(number)

    def close(self):
        if self._owner:
            self._owner.kill()
            self._owner.wait()
            self._owner = None


class Keyboard:
    """Key presses sent through XTest; each waits in the server for its delay
    in milliseconds, so the spacing does not depend on this process."""

    def __init__(self, display_name):
        self._name = display_name
        self._display = display.Display(display_name)
        # Key presses sent so far, to pair with what a KeyRecorder records.
        self.presses_sent = 0

    def use_layout(self, layout, *options):
        """Switches the display's keyboard to an XKB layout ("de", "ru"),
        with the options given ("compose:ralt") and no others."""
        subprocess.run(["setxkbmap", "-display", self._name, "-option", "", layout,
                        *(word for option in options for word in ("-option", option))], check=True)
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

    def hold(self, char):
        """Presses the key of char and holds it down: the server repeats it
        as for a person who holds it."""
        xtest.fake_input(self._display, X.KeyPress, self.keycode(char))
        self.presses_sent += 1
        self._display.sync()

    def let_go(self, char):
        xtest.fake_input(self._display, X.KeyRelease, self.keycode(char))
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

    def click(self, point, button):
        """Presses and releases a mouse button at a root coordinate."""
        xtest.fake_input(self._display, X.MotionNotify, x=point[0], y=point[1])
        xtest.fake_input(self._display, X.ButtonPress, button)
        xtest.fake_input(self._display, X.ButtonRelease, button)
        self._display.sync()

    def set_resources(self, resources):
        """The display's resource database, as xrdb leaves it."""
        root = self._display.screen().root
        root.change_property(self._display.intern_atom("RESOURCE_MANAGER"), Xatom.STRING, 8, resources.encode())
        self._display.sync()

    def primary_text(self):
        """What the owner of the PRIMARY selection gives as its text."""
        return subprocess.run(["xclip", "-o", "-selection", "primary", "-display", self._name], capture_output=True,
                              text=True, timeout=10).stdout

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

    def icon_sizes(self, window_id):
        """The (width, height) of each icon a window carries for the desktop
        (_NET_WM_ICON), in its order."""
        window = self._display.create_resource_object("window", window_id)
        icons = window.get_full_property(self._display.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
        values = icons.value if icons else []
        sizes, at = [], 0
        while at + 2 <= len(values):
            width, height = values[at], values[at + 1]
            sizes.append((width, height))
            at += 2 + width * height
        return sizes

    def viewable_windows(self):
        """The ids of the root window's children that are mapped: a menu
        that pops up is one."""
        viewable = set()
        for window in self._display.screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state == X.IsViewable:
                    viewable.add(window.id)
            except error.BadWindow:  # gone since it was listed
                pass
        return viewable

    def window_manager_running(self):
        check = self._display.intern_atom("_NET_SUPPORTING_WM_CHECK")
        return self._display.screen().root.get_full_property(check, X.AnyPropertyType) is not None


def server_elapsed(presses):
    """Milliseconds from the first to the last of recorded (keycode, time)
    presses, across a wrap of the server's 32-bit clock."""
    return (presses[-1][1] - presses[0][1]) % 2**32
