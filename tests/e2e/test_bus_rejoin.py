#!/usr/bin/env python3
"""End to end, the desktop's accessibility services ending and coming back
while a screen reader's listener takes every key: the accessibility bus's
daemon killed (twice), its launcher starts a new bus, and a listener that
comes to it afterwards finds the program on the desktop's list and hears
its events; every key typed meanwhile reaches the field, and none is
warned about. The registry killed: the next registry lists the program
again. Throughout, the window answers every ping within a second; the
program then ends as it should. (A fault cell would read the window
through the test's own AT-SPI connection, which stays on the dead bus:
faults.py has the registry's cell, this the bus's.)"""

import os
import signal
import subprocess
import sys

from driver.liveness import Pinger
from driver.processes import processes
from driver.reading import APP_NAME, REFERENCE_CAPTION, ScreenReaderListener, as_newcomer
from driver.settings import Desktop
from driver.tracing import a11y_bus_address, bus_path
from driver.waiting import wait_for


# Longer than this, and the window is frozen for a person.
LONGEST_WAIT = 1.0


def bus_daemon(address):
    """The dbus-daemon of this session's accessibility bus, at address."""
    path = bus_path(address)
    found = [pid for pid, name, command in processes()
             if name == "dbus-daemon" and "accessibility.conf" in command and path in command]
    assert len(found) == 1, f"accessibility bus daemons at {path}: {found}"
    return found[0]


def registry(address):
    """The registry on the accessibility bus at address."""
    answer = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                             "string:org.a11y.atspi.Registry"], capture_output=True, text=True, check=True)
    return int(answer.stdout.split()[-1])


def listed():
    return APP_NAME in (as_newcomer("desktop") or [])


def inserted(listener, first=0):
    return "".join(e["data"] for e in listener.events(first)
                   if e["type"] == "object:text-changed:insert" and e["name"] == REFERENCE_CAPTION)


def main(program):
    with Desktop(program, "x11", reader="listener", listener_keys=True) as trainer:
        keyboard = trainer.keyboard
        pinger = Pinger(trainer.display, trainer.window)
        trainer.closing(pinger.close)
        # Until the bridge has heard of the listener it takes no keys.
        keyboard.type("a", [0])
        wait_for(lambda: inserted(trainer.listener) == "a", 30, "the listener to hear the program")
        typed = "a"
        for restart in ("first", "second"):
            address = a11y_bus_address()
            os.kill(bus_daemon(address), signal.SIGKILL)
            # Keys typed as the bus goes: the bridge had each wait for the
            # listener, which is gone with the bus.
            keyboard.type("bc", [20, 20])
            typed += "bc"
            wait_for(listed, 30, f"the program on the new bus's desktop, after the {restart} restart")
            assert a11y_bus_address() != address, "the bus did not change"
            listener = ScreenReaderListener(keys=True)
            trainer.closing(listener.close)
            first = listener.count()
            keyboard.type("de", [20, 20])
            typed += "de"
            wait_for(lambda: inserted(listener, first) == "de", 30, f"the new listener to hear the program ({restart})")
            assert as_newcomer("text", REFERENCE_CAPTION) == typed, \
                f"typed {typed!r}, the field holds {as_newcomer('text', REFERENCE_CAPTION)!r}"
            print(f"{restart} restart of the bus: rejoined")

        os.kill(registry(a11y_bus_address()), signal.SIGKILL)
        # The registry comes back for the next client that asks for it.
        wait_for(listed, 30, "the program on the new registry's list")
        keyboard.type("f", [20])
        typed += "f"
        wait_for(lambda: as_newcomer("text", REFERENCE_CAPTION) == typed, 10, "the key after the registry's restart")
        print("registry restart: listed again")

        longest = pinger.longest()
        print(f"the window answered {pinger.answered()} pings, the longest after {longest * 1000:.0f} ms")
        assert longest < LONGEST_WAIT, f"the window kept a ping waiting {longest:.1f} s"
        assert as_newcomer("press", "Выход"), "no exit button"
        status = trainer.app.wait(timeout=30)
        assert status == 0, f"exit status {status}"
        output = trainer.close()
        warned = [line for line in output.splitlines() if "Disconnected" in line or "keyEventError" in line]
        assert not warned, f"{len(warned)} warnings, the first: {warned[0]}"
        print("bus rejoin: passed")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
