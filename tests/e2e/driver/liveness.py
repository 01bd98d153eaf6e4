"""Whether a window answers: the X11 window manager's ping (_NET_WM_PING),
sent every PERIOD seconds from a thread of its own, and its answers timed
as they come back. A window that keeps a ping waiting is frozen that long,
whatever else it does meanwhile. Wayland has no such ping: there a call to
the program over the accessibility bus stands for it, which its event
loop answers as it answers the window system."""

import threading
import time

from gi.repository import Gio, GLib

from Xlib import X, display
from Xlib.protocol.event import ClientMessage

PERIOD = 0.02


class Pinger:
    """Pings a window until close(); longest() is the longest a ping has
    waited for its answer so far, one still unanswered counted to now."""

    def __init__(self, display_name, window_id):
        # One connection sends, another waits for answers: Xlib's are not
        # shared between threads.
        self._sender = display.Display(display_name)
        self._receiver = display.Display(display_name)
        self._ping = self._sender.intern_atom("_NET_WM_PING")
        self._protocols = self._sender.intern_atom("WM_PROTOCOLS")
        self._window = self._sender.create_resource_object("window", window_id)
        # The window sends each answer to the root window, as for a window
        # manager.
        self._receiver.screen().root.change_attributes(event_mask=X.StructureNotifyMask)
        self._receiver.sync()
        self._lock = threading.Lock()
        self._sent = {}
        self._longest = 0.0
        self._answered = 0
        self._running = True
        self._threads = [threading.Thread(target=self._send, daemon=True),
                         threading.Thread(target=self._receive, daemon=True)]
        for thread in self._threads:
            thread.start()

    def _send(self):
        serial = 1
        while self._running:
            with self._lock:
                self._sent[serial] = time.monotonic()
            event = ClientMessage(window=self._window, client_type=self._protocols,
                                  data=(32, [self._ping, serial, self._window.id, 0, 0]))
            try:
                self._window.send_event(event, event_mask=X.NoEventMask)
                self._sender.flush()
            except Exception:  # the display has gone: nothing more to ask
                return
            serial += 1
            # The ping's own rhythm, not a wait for anything.
            time.sleep(PERIOD)

    def _receive(self):
        while self._running:
            try:
                event = self._receiver.next_event()
            except Exception:
                return
            if event.type != X.ClientMessage or event.client_type != self._protocols:
                continue
            _, values = event.data
            if values[0] != self._ping:
                continue
            now = time.monotonic()
            with self._lock:
                sent = self._sent.pop(values[1], None)
                if sent is not None:
                    self._longest = max(self._longest, now - sent)
                    self._answered += 1

    def longest(self):
        """Seconds: the longest wait for an answer so far."""
        now = time.monotonic()
        with self._lock:
            waiting = [now - sent for sent in self._sent.values()]
            return max([self._longest, *waiting])

    def answered(self):
        with self._lock:
            return self._answered

    def close(self):
        self._running = False
        for connection in (self._sender, self._receiver):
            try:
                connection.close()
            except Exception:
                pass


class AccessibilityPinger:
    """Asks the program its name over the accessibility bus, every PERIOD
    seconds from a thread of its own, on a connection of its own; the same
    questions as Pinger's."""

    REGISTRY = "org.a11y.atspi.Registry"
    ROOT = "/org/a11y/atspi/accessible/root"

    def __init__(self, address, app_name):
        self._connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self._app = next(name for name, _ in self._call(self.REGISTRY, "org.a11y.atspi.Accessible", "GetChildren")[0]
                         if self._name(name) == app_name)
        self._lock = threading.Lock()
        self._asked = None
        self._longest = 0.0
        self._answered = 0
        self._running = True
        self._thread = threading.Thread(target=self._ask, daemon=True)
        self._thread.start()

    def _call(self, bus_name, interface, method, arguments=None):
        return self._connection.call_sync(bus_name, self.ROOT, interface, method, arguments, None,
                                          Gio.DBusCallFlags.NONE, 60_000, None).unpack()

    def _name(self, bus_name):
        return self._call(bus_name, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))[0]

    def _ask(self):
        while self._running:
            asked = time.monotonic()
            with self._lock:
                self._asked = asked
            try:
                self._name(self._app)
            except GLib.Error:  # the program or the bus has gone
                return
            with self._lock:
                self._asked = None
                self._longest = max(self._longest, time.monotonic() - asked)
                self._answered += 1
            # The questions' own rhythm, not a wait for anything.
            time.sleep(PERIOD)

    def longest(self):
        """Seconds: the longest wait for an answer so far."""
        now = time.monotonic()
        with self._lock:
            return max(self._longest, now - self._asked if self._asked is not None else 0.0)

    def answered(self):
        with self._lock:
            return self._answered

    def close(self):
        self._running = False
        self._connection.close_sync(None)
