"""GNOME on Wayland as Debian ships it: a headless gnome-shell with its
own ibus, typed at through mutter's remote-desktop interface, and shot
through the shell's screenshot interface. Those keys carry no time of the
test's: each key's time is the one the compositor gave it, as the program's
Wayland connection logs it (WAYLAND_DEBUG=client)."""

import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from gi.repository import Gio, GLib

from driver.processes import start, tell_session_bus
from driver.waiting import wait_for

# What gnome-session and GDM set for a user's GNOME on Wayland.
SESSION_VARIABLES = {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome", "DESKTOP_SESSION": "gnome",
                     "XDG_SESSION_TYPE": "wayland", "XDG_MENU_PREFIX": "gnome-"}


class GnomeShell:
    """A headless gnome-shell of its own on this session's bus. Its settings
    (dconf), folders and the stand-in system bus it asks logind on are its
    own; what the bus starts for it (dconf, the portal) is given the same."""

    def __init__(self, size="1280x800"):
        self._folder = tempfile.mkdtemp()
        self.env = dict(os.environ, HOME=self._folder, **SESSION_VARIABLES,
                        **{name: os.path.join(self._folder, sub)
                           for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                                             ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"))})
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self._closing = []
        try:
            # The shell gives up without a system bus; one of its own, with
            # no logind on it, is what it meets on a machine with none.
            system = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           text=True)
            self._closing.append(lambda: (system.terminate(), system.wait()))
            self.env["DBUS_SYSTEM_BUS_ADDRESS"] = system.stdout.readline().strip()
            names = ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                     *SESSION_VARIABLES)
            subprocess.run(["dbus-update-activation-environment", *(f"{n}={self.env[n]}" for n in names)],
                           check=True, env=self.env)
            self._log = tempfile.TemporaryFile()
            # Unsafe mode lets the test's own calls through: the shell's
            # screenshots, and leaving its overview, are otherwise only for
            # the callers it trusts.
            self.process = start(["gnome-shell", "--headless", "--wayland", "--no-x11", "--unsafe-mode",
                                  "--virtual-monitor", size], env=self.env, stdout=self._log,
                                 stderr=subprocess.STDOUT)
            self._closing.append(self._end_shell)
            self.socket = wait_for(self._socket, 60, "gnome-shell's socket")
            self.env["WAYLAND_DISPLAY"] = self.socket
            self._bus = Gio.bus_get_sync(Gio.BusType.SESSION)
            wait_for(lambda: self._has_name("org.gnome.Shell.Screenshot"), 60, "gnome-shell to start")
            # The shell starts in its overview, which takes the keys, as a
            # user meets it when logged in; the user leaves it (Escape) to
            # the desktop before anything is typed. Not before the shell says
            # it has started: left while it still slides in, the shell never
            # ends its start and takes no keyboard shortcut (Super+Space)
            # from then on.
            wait_for(lambda: "GNOME Shell started at" in self.output(), 60, "gnome-shell to finish starting")
            wait_for(self._overview_active, 60, "the overview GNOME starts in")
            self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", False))))
            wait_for(lambda: not self._overview_active(), 30, "the overview to close")
        except BaseException:
            self.close()
            raise

    def _socket(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"gnome-shell ended at start:\n{self.output()[-3000:]}")
        runtime = os.environ["XDG_RUNTIME_DIR"]
        found = [name for name in os.listdir(runtime) if re.fullmatch(r"wayland-\d+", name)]
        return os.path.join(runtime, found[0]) if found else None

    def _overview_active(self):
        return self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")))[0]

    def _has_name(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", (name,)))[0]

    def call(self, name, path, interface, method, parameters=None):
        reply = self._bus.call_sync(name, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE, 30000,
                                    None)
        return reply.unpack() if reply else ()

    def set_setting(self, schema, key, value):
        """Sets a key as GNOME's Settings does (gsettings, through dconf)."""
        subprocess.run(["gsettings", "set", schema, key, value], check=True, env=self.env)

    def screenshot_window(self, path):
        """The focused window with its frame into a PNG file, by the shell."""
        success, _ = self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                               "org.gnome.Shell.Screenshot", "ScreenshotWindow",
                               GLib.Variant("(bbbs)", (True, False, False, path)))
        assert success, "gnome-shell took no screenshot"

    def ibus_address(self):
        """The address of the ibus daemon the shell started, once it has."""
        for path in glob.glob(os.path.join(self.env["XDG_CONFIG_HOME"], "ibus", "bus", "*")):
            with open(path) as file:
                found = re.search(r"^IBUS_ADDRESS=(\S+)", file.read(), re.M)
            if found and subprocess.run(["ibus", "address"], env=dict(self.env, IBUS_ADDRESS=found[1]),
                                        capture_output=True).returncode == 0:
                return found[1]
        return None

    def output(self):
        # Read without moving the offset the shell writes at: it shares it.
        log = self._log.fileno()
        return os.pread(log, os.fstat(log).st_size, 0).decode("utf-8", "replace")

    def _end_shell(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def close(self):
        """Ends the shell; what it printed."""
        for close in reversed(self._closing):
            close()
        self._closing = []
        output = self.output() if hasattr(self, "_log") else ""
        shutil.rmtree(self._folder, ignore_errors=True)
        return output


class RemoteKeyboard:
    """Keys through mutter's remote-desktop session, as GNOME's own remote
    desktop sends them: by evdev keycode, pressed and released; the
    compositor stamps each with its own clock."""

    # evdev keycodes of the US keys.
    CODES = {**{c: 16 + i for i, c in enumerate("qwertyuiop[]")}, **{c: 30 + i for i, c in enumerate("asdfghjkl;'")},
             **{c: 44 + i for i, c in enumerate("zxcvbnm,.")}, **{c: 2 + i for i, c in enumerate("1234567890")},
             "\t": 15, "\r": 28, "\b": 14, " ": 57}
    # The keys of us(intl)'s dead acute and of Compose on Right Alt.
    KEYSYMS = {"dead_acute": 40, "Multi_key": 100}
    SHIFT = 42
    SUPER = 125
    HOME = 102
    END = 107

    def __init__(self, shell):
        self._shell = shell
        path, = shell.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                           "org.gnome.Mutter.RemoteDesktop", "CreateSession")
        self._session = path
        self._call("Start")

    def _call(self, method, parameters=None):
        return self._shell.call("org.gnome.Mutter.RemoteDesktop", self._session,
                                "org.gnome.Mutter.RemoteDesktop.Session", method, parameters)

    def key(self, code, pressed):
        self._call("NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, pressed)))

    def tap(self, code):
        self.key(code, True)
        self.key(code, False)

    def chord(self, modifier, code):
        self.key(modifier, True)
        self.tap(code)
        self.key(modifier, False)

    def type(self, text, gaps):
        """Each character's key, gaps[i] ms after the one before."""
        self.press([self.CODES[char] for char in text], gaps)

    def press(self, codes, gaps):
        for code, gap in zip(codes, gaps):
            if gap:
                # The typist's pace, which is what is measured.
                time.sleep(gap / 1000)
            self.tap(code)

    def close(self):
        try:
            self._call("Stop")
        except GLib.Error:
            pass


class GnomeSettings:
    """GNOME's settings as its Settings writes them: GSettings keys kept by
    dconf, here in a folder of their own, in a session that says it is
    GNOME's (XDG_CURRENT_DESKTOP) as GNOME's session does. The services the
    session bus starts (dconf, the desktop portal and its GNOME backends) are
    told the same, as gnome-session tells them."""

    def __init__(self):
        self._folder = tempfile.mkdtemp()
        self.variables = {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_CONFIG_HOME": self._folder}
        tell_session_bus(self.variables)

    def set(self, schema, key, value):
        subprocess.run(["gsettings", "set", schema, key, value], env=dict(os.environ, **self.variables), check=True)

    def close(self):
        shutil.rmtree(self._folder, ignore_errors=True)
