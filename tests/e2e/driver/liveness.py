"""Whether a window answers: the X11 window manager's ping (_NET_WM_PING),
sent every PERIOD seconds from a thread of its own, and its answers timed
as they come back. A window that keeps a ping waiting is frozen that long,
whatever else it does meanwhile."""

import threading
import time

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
