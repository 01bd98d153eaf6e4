#!/usr/bin/env python3
"""The program while a peer it talks to fails, written once and run for
every peer and way of failing: one peer, one fault, one session per run,
named on the command line:

    faults.py PEER FAULT SESSION PROGRAM [KEYBOARD SHM_PRELOAD [POINTER]]

A reference is set and an attempt typed; the next attempt's first keys
land, the peer fails (stop5, stop30: stopped that many seconds, then
continued; kill: killed, and where it does not come back by itself,
started again; restart: killed and started again at once), the attempt's
other keys are typed meanwhile, and once the peer is back another attempt
is typed. Throughout, on X11, the window answers every ping within a
second (on Wayland, where the peer is none the accessibility bus's calls
wait on, every such call). Each attempt is timed exactly or untimed,
never with a time nobody typed; every key reaches the field; the
reference and the list stay as they were; the program reaches the peer
once it is back. Where the peer is the window system itself, the program
ends at once, and not well."""

import os
import signal
import subprocess
import sys
import time

import pyatspi

from driver.liveness import AccessibilityPinger, Pinger
from driver.processes import processes
from driver.reading import APP_NAME, Accessible, ScreenReaderListener, heard_result, time_text
from driver.settings import Desktop, OrcaElsewhere
from driver.tracing import a11y_bus_address
from driver.waiting import Timeout, wait_for
from driver import wayland, x11
from driver.wayland import VirtualKeyboard, VirtualPointer

SKIP = 77
# Told of every untimed attempt, before its reason.
UNTIMED = "Попытка не засчитана"
SECRET = "qzjvq"
# The attempt the fault falls into: its first LANDED keys land before.
LANDED = 2
FIRST_GAPS = [20, 30]
REST_GAPS = [40, 50, 60]
WHOLE_GAPS = [[20, 35, 80, 5, 120], [20, 60, 60, 60, 61]]
# Longer than this, and the window is frozen for a person.
LONGEST_WAIT = 1.0
STOPS = {"stop5": 5, "stop30": 30}
MIDDLE_BUTTON = 2


class Unsupported(Exception):
    """The fault cannot be tried in this setting, for the reason given."""


class Peer:
    """A peer of the program's in a desktop setting: its processes, how it
    comes back after it was killed, and whether the program reaches it."""

    # Whether keys typed while it is stopped wait in it.
    holds_keys = False
    # Whether the person clicks, on Wayland with a pointer of the test's.
    clicks = False
    # Whether, on Wayland, which has no ping, the window's answers are timed
    # by calls over the accessibility bus: only where those calls wait on
    # nothing but the program.
    asked_over_accessibility = False

    def __init__(self, desktop):
        self.desktop = desktop

    def pids(self):
        raise NotImplementedError

    def signal(self, number):
        for pid in self.pids():
            os.kill(pid, number)

    def start_again(self):
        """After a kill: starts it again, unless it comes back by itself."""

    def while_stopped(self):
        """What the person does once it is stopped, before the attempt's
        other keys."""

    def mark(self):
        """Where what it has heard stands now, for reached()."""
        return None

    def reached(self, mark):
        """Once the program has reached it since the mark; raises Timeout."""


class KeyListener(Peer):
    """A listener that takes every key first, as a screen reader does."""

    setting = {"reader": "listener", "listener_keys": True}

    def __init__(self, desktop):
        super().__init__(desktop)
        self.listener = desktop.listener

    def pids(self):
        return [self.listener.key_process().pid]

    def start_again(self):
        self.listener = ScreenReaderListener(keys=True)
        self.desktop.closing(self.listener.close)

    def mark(self):
        return self.listener.count()

    def reached(self, mark):
        wait_for(lambda: any(e["type"] == "keystroke" for e in self.listener.events(mark)), 30,
                 "the key listener to hear a key")


class ScreenReader(Peer):
    setting = {"reader": "orca"}

    def signal(self, number):
        os.killpg(self.desktop.orca.process.pid, number)

    def start_again(self):
        self.desktop.restart_orca()

    def mark(self):
        return len(self.desktop.orca.spoken())

    def reached(self, mark):
        # Orca says every attempt's result.
        self.desktop.orca.wait_to_say("the last attempt's result", heard_result, mark)


class Registry(Peer):
    """The accessibility bus's registry, which the bus starts again when it
    is next asked for."""

    setting = {"reader": "listener"}

    def pids(self):
        address = a11y_bus_address()
        found = []
        for pid, name, _ in processes():
            if name.startswith("at-spi2-registr") and environment(pid).get("DBUS_STARTER_ADDRESS") == address:
                found.append(pid)
        assert found, "no registry of this session's accessibility bus"
        return found

    def reached(self, mark):
        # A listener that starts now, as a screen reader started later does.
        wait_for(lambda: APP_NAME in listed_applications(), 30, "a new listener to find the program listed")


class InputMethod(Peer):
    holds_keys = True

    def pids(self):
        return [self.desktop.ime.daemon.pid]

    def mark(self):
        return self.desktop.ime.heard()[0]

    def reached(self, mark):
        wait_for(lambda: self.desktop.ime.heard()[0] > mark, 30, "the input method to be given keys")


class IBusDaemon(InputMethod):
    setting = {"input_method": "ibus"}

    def start_again(self):
        # As a session does: the new daemon writes its address where the
        # old one had, and Qt's frontend connects to it from there.
        self.desktop.ime.restart()

    def reached(self, mark):
        # Keys typed before the frontend has connected again pass it by:
        # Home, which does nothing in the empty field, until one is given
        # to the daemon.
        desktop = self.desktop

        def given():
            before = desktop.ime.heard()[0]
            if desktop.keyboard:
                desktop.keyboard.chord("Home")
            else:
                desktop.clock += 20
                desktop.virtual_keyboard.key(VirtualKeyboard.HOME, desktop.clock)
            try:
                return wait_for(lambda: desktop.ime.heard()[0] > before, 1, "the daemon to be given Home")
            except Timeout:
                return False
        if desktop.ime.heard()[0] <= mark:
            wait_for(given, 30, "the restarted input method to be given keys")


class Fcitx5(InputMethod):
    setting = {"input_method": "fcitx5"}

    def start_again(self):
        self.desktop.restart_input_method()


class ClipboardHolder(Peer):
    """xclip on X11, wl-copy on Wayland, holding the clipboard and the
    primary selection; while it is stopped, Ctrl+V and the middle button
    paste mid-attempt, and once it goes on, each pastes."""

    setting = {}
    PASTED = "pasted"
    asked_over_accessibility = True
    clicks = True

    def __init__(self, desktop):
        super().__init__(desktop)
        if desktop.sway:
            if desktop.a11y.qt_version() < (6, 8):
                raise Unsupported("Qt 6.4 hands out no Wayland seat to read the clipboard on: its own "
                                  "clipboard waits 2 s for a holder that does not answer (README)")
            self.holders = [wayland.Clipboard(desktop.env), wayland.Clipboard(desktop.env, "primary")]
        else:
            self.holders = [x11.Clipboard(desktop.display), x11.Clipboard(desktop.display, "primary")]
        for holder in self.holders:
            desktop.closing(holder.close)
            holder.set(self.PASTED)

    def signal(self, number):
        for holder in self.holders:
            holder.signal(number)

    def paste(self, primary=False):
        desktop = self.desktop
        if desktop.keyboard:
            if primary:
                desktop.keyboard.click(Accessible.end_of(desktop.training), MIDDLE_BUTTON)
            else:
                desktop.keyboard.chord("Control_L", "v")
            return
        desktop.clock += 10
        if primary:
            # Qt on Wayland tells places within its window.
            x, y = Accessible.end_of(desktop.training)
            left, top = desktop.sway.window_origin()
            desktop.virtual_pointer.click((left + x, top + y), desktop.sway.output_size(), VirtualPointer.MIDDLE_BUTTON,
                                          desktop.clock)
        else:
            keyboard = desktop.virtual_keyboard
            keyboard.chord(keyboard.CONTROL, keyboard.CODES["v"], desktop.clock)
        desktop.clock += 2

    def while_stopped(self):
        # Asked first: a window that waits for the clipboard answers nothing.
        self.paste()
        self.paste(primary=True)

    def reached(self, mark):
        for primary in (False, True):
            self.paste(primary)
            wait_for(lambda: Accessible.text_of(self.desktop.training) == self.PASTED, 30,
                     f"a paste {'with the middle button' if primary else 'with Ctrl+V'} to land")
            # Enter throws the pasted attempt away.
            self.desktop.type("\r", [0])
            wait_for(lambda: self.desktop.training_length() == 0, 30, "the pasted attempt thrown away")


class WindowSystem(Peer):
    """The X server, or the Wayland compositor: without it the program
    cannot go on."""

    setting = {}

    def pids(self):
        desktop = self.desktop
        return [(desktop.xvfb or desktop.sway).process.pid]


PEERS = {"keys": KeyListener, "orca": ScreenReader, "registry": Registry, "ibus": IBusDaemon, "fcitx5": Fcitx5,
         "clipboard": ClipboardHolder, "display": WindowSystem}


def environment(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as file:
            entries = file.read().split(b"\0")
    except OSError:
        return {}
    return dict(entry.decode("utf-8", "replace").partition("=")[::2] for entry in entries if b"=" in entry)


def listed_applications():
    """The applications the registry lists to a client that starts now."""
    script = "import pyatspi\nfor app in pyatspi.Registry.getDesktop(0):\n    print(app and app.name)\n"
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30).stdout.split()


def printed(desktop):
    """What the program has printed so far."""
    desktop.output.flush()
    with open(desktop.output.fileno(), "rb", closefd=False) as file:
        file.seek(0)
        return file.read().decode("utf-8", "replace")


def typed_attempt(desktop, gaps):
    """Types a whole attempt; what the label shows, what the keys give."""
    times = desktop.type(SECRET, gaps)
    return ended(desktop, times)


def told_untimed(desktop):
    """Whether the window tells that the last attempt went untimed."""
    nodes = [*desktop.a11y.by_role(pyatspi.ROLE_LABEL), desktop.training]
    return any(UNTIMED in f"{node.name} {node.description}" for node in nodes)


def ended(desktop, times):
    """Once an attempt has ended, shown with its time and listed, or told
    untimed: its time as shown ("" untimed), what the keys give. A time
    nobody typed is neither, and the wait for it fails."""
    expected = time_text((times[-1] - times[0]) % 2**32)

    def done():
        if desktop.training_length():
            return False
        shown = desktop.a11y.time_shown()
        return (shown == expected and expected in desktop.entries()) or (shown != expected and told_untimed(desktop))
    try:
        wait_for(done, 60, "the attempt to end")
    except Timeout:
        raise AssertionError(f"the attempt of {expected} left {desktop.training_length()} characters, "
                             f"shows {desktop.a11y.time_shown()!r}, untimed "
                             f"{'told' if told_untimed(desktop) else 'not told'}") from None
    shown = desktop.a11y.time_shown()
    return (shown if shown == expected else ""), expected


def window_system_lost(desktop, peer):
    desktop.set_reference(SECRET)
    desktop.type(SECRET[:LANDED], FIRST_GAPS)
    wait_for(lambda: desktop.training_length() == LANDED, 30, "the attempt's first keys")
    lost = time.monotonic()
    peer.signal(signal.SIGKILL)
    try:
        wait_for(lambda: desktop.app.poll() is not None, 10, "the program to end")
    except Timeout:
        raise AssertionError("the program goes on without its window system") from None
    print(f"the window system killed: the program ended {time.monotonic() - lost:.2f} s after, "
          f"status {desktop.app.returncode}")
    assert desktop.app.returncode != 0, "the program ended well without its window system"


def failed(desktop, peer, fault):
    desktop.set_reference(SECRET)
    results = [("before", *typed_attempt(desktop, WHOLE_GAPS[0]))]
    listed = desktop.entries()
    if desktop.xvfb:
        pinger = Pinger(desktop.display, desktop.window)
    elif peer.asked_over_accessibility:
        pinger = AccessibilityPinger(a11y_bus_address(), APP_NAME)
    else:
        pinger = None
    if pinger:
        desktop.closing(pinger.close)
    times = desktop.type(SECRET[:LANDED], FIRST_GAPS)
    wait_for(lambda: desktop.training_length() == LANDED, 30, "the attempt's first keys")
    if fault in STOPS:
        peer.signal(signal.SIGSTOP)
        try:
            peer.while_stopped()
            times += desktop.type(SECRET[LANDED:], REST_GAPS, landing=not peer.holds_keys)
            # How long it stays stopped is what is tried.
            time.sleep(STOPS[fault])
        finally:
            peer.signal(signal.SIGCONT)
    else:
        peer.signal(signal.SIGKILL)
        if fault == "restart":
            peer.start_again()
        times += desktop.type(SECRET[LANDED:], REST_GAPS)
        if fault == "kill":
            peer.start_again()
    results.append((f"through the {fault}", *ended(desktop, times)))
    mark = peer.mark()
    results.append(("after", *typed_attempt(desktop, WHOLE_GAPS[1])))
    try:
        peer.reached(mark)
    except Timeout as error:
        raise AssertionError(f"the program does not reach the peer back: {error}") from None
    for kind, shown, expected in results:
        print(f"{kind}: window system {expected}, shown {shown or 'untimed'}")
    assert results[-1][1], "the attempt after the peer was back is untimed"
    entries = desktop.entries()
    assert all(entry in listed or entry in (r[1] for r in results) for entry in entries) and \
        set(listed) <= set(entries), f"the list was {listed}, then {entries}"
    desktop.mask(False)
    reference = desktop.reference.queryText()
    assert reference.getText(0, -1) == SECRET, f"the reference holds {reference.getText(0, -1)!r}"
    # What tells the user nothing stays out of their journal: a warning of
    # every key answered late, and of every answer after it.
    noise = [line for line in printed(desktop).splitlines()
             if "QSpiApplication::" in line and ("NoReply" in line or "no queued key" in line)]
    print(f"the program printed {len(noise)} lines of its accessibility bridge's noise")
    assert not noise, f"the program printed {len(noise)} lines of noise, such as {noise[0]!r}"
    if pinger:
        longest = pinger.longest()
        print(f"the window answered {pinger.answered()} pings, the longest after {longest * 1000:.0f} ms")
        assert longest < LONGEST_WAIT, f"the window kept a ping waiting {longest:.1f} s"


def main(peer_name, fault, session, program, *wayland_tools):
    kind = PEERS[peer_name]
    options = {"input_method": "none", "reader": "none", **kind.setting}
    try:
        tools = wayland_tools if kind.clicks else wayland_tools[:2]
        desktop = Desktop(program, session, wayland_tools=tools or None, **options)
    except OrcaElsewhere:
        print("skipped: another Orca runs for this user, and Orca refuses to start a second")
        return SKIP
    with desktop:
        print(f"{peer_name} {fault} on {desktop.name()}")
        try:
            peer = kind(desktop)
        except Unsupported as reason:
            print(f"skipped: {reason}")
            return SKIP
        if kind is WindowSystem:
            window_system_lost(desktop, peer)
        else:
            failed(desktop, peer, fault)
            desktop.exit()
    print(f"{peer_name} {fault}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
