#!/usr/bin/env python3
"""End to end in Xvfb: with the programs that hold the clipboard and the
primary selection stopped, Ctrl+V, Shift+Insert, Ctrl+Shift+Insert and
the middle button freeze nothing (the window answers every ping within a
second) and change nothing, each paste dropped and told, below its field
and to a screen reader; the context menu shows at once. Once the holders
go on, each way pastes again, the clipboard's text or the selection's,
and a text too large for one X request comes in pieces and, too long for
a reference, is refused whole. (Keys typed while a paste waits, timed
exactly: faults.py, the clipboard's cell.) Read through AT-SPI."""

import signal
import sys

import pyatspi

from driver.liveness import Pinger
from driver.reading import Accessible, announced
from driver.settings import Desktop
from driver.waiting import wait_for
from driver.x11 import Clipboard

SECRET = "qzjvq"
PASTED = "pasted"
# Longer than this, and the window is frozen for a person.
LONGEST_WAIT = 1.0
DROPPED = "Ничего не вставлено: программа с буфером обмена не отвечает"
# xclip sends more than about 1 MB in pieces (ICCCM's INCR).
LARGE = 2_000_000
TOO_LONG = "не может быть длиннее"
MIDDLE_BUTTON, RIGHT_BUTTON = 2, 3
# Each way to paste, and what it pastes: the clipboard's text, or the
# primary selection's.
CHORDS = {"Ctrl+V": ("Control_L", "v"), "Shift+Insert": ("Shift_L", "Insert"),
          "Ctrl+Shift+Insert": ("Control_L", "Shift_L", "Insert")}
SELECTED = "selected"
WAYS = {"Ctrl+V": PASTED, "Shift+Insert": PASTED, "Ctrl+Shift+Insert": SELECTED, "the middle button": SELECTED}


def paste(desktop, field, way):
    if way in CHORDS:
        desktop.keyboard.chord(*CHORDS[way])
    else:
        desktop.keyboard.click(Accessible.end_of(field), MIDDLE_BUTTON)


def answering(pinger, what):
    longest = pinger.longest()
    assert longest < LONGEST_WAIT, f"{what}: the window kept a ping waiting {longest:.1f} s"


def notice_shown(desktop):
    return any(node.name == DROPPED and node.getState().contains(pyatspi.STATE_SHOWING)
               for node in desktop.a11y.nodes())


def main(program):
    desktop = Desktop(program, "x11", reader="listener")
    holders = [Clipboard(desktop.display), Clipboard(desktop.display, "primary")]
    for holder in holders:
        desktop.closing(holder.close)
    with desktop:
        keyboard = desktop.keyboard
        desktop.set_reference(SECRET)
        entries = desktop.entries()
        for holder, text in zip(holders, (PASTED, SELECTED)):
            holder.set(text)
        pinger = Pinger(desktop.display, desktop.window)
        desktop.closing(pinger.close)
        for holder in holders:
            holder.signal(signal.SIGSTOP)
        try:
            # Every way in the training field; the reference takes the same.
            for name, text, ways in (("training field", "", WAYS),
                                     ("reference", SECRET, ("Ctrl+V", "the middle button"))):
                if name == "reference":
                    desktop.back_tab()
                    wait_for(lambda: desktop.focused(desktop.reference), 10, "Shift+Tab to the reference")
                field = desktop.training if name == "training field" else desktop.reference
                for way in ways:
                    first = desktop.listener.count()
                    paste(desktop, field, way)
                    wait_for(lambda: pinger.longest() >= LONGEST_WAIT or notice_shown(desktop), 30,
                             f"the notice of the {way} paste in the {name}")
                    answering(pinger, f"{name}, {way}")
                    wait_for(lambda: DROPPED in map(announced, desktop.listener.events(first)), 10,
                             "the dropped paste said")
                    assert Accessible.text_of(field) == text and desktop.entries() == entries, \
                        f"a dropped paste left the {name} {Accessible.text_of(field)!r}, the list {desktop.entries()}"
                    print(f"{name}, {way}: the paste dropped and told")
                # Qt's own menu asks whether there is text to paste before
                # it shows. (Its Paste pastes as Ctrl+V: tests/ui.)
                windows = keyboard.viewable_windows()
                keyboard.click(Accessible.end_of(field), RIGHT_BUTTON)
                menu = wait_for(lambda: keyboard.viewable_windows() - windows, 30, f"the {name}'s context menu")
                answering(pinger, f"{name}, the context menu")
                keyboard.chord("Escape")
                wait_for(lambda: not menu & keyboard.viewable_windows(), 10, "the menu to close")
                print(f"{name}: the context menu shown at once")
        finally:
            for holder in holders:
                holder.signal(signal.SIGCONT)
        print(f"holders stopped: the window answered {pinger.answered()} pings, the longest after "
              f"{pinger.longest() * 1000:.0f} ms")

        # The reference's notice lies over the training field until it goes.
        wait_for(lambda: not notice_shown(desktop), 10, "the notice to go")
        desktop.type("\t", [0])
        wait_for(lambda: desktop.focused(desktop.training), 10, "Tab to the training field")
        for way, text in WAYS.items():
            paste(desktop, desktop.training, way)
            wait_for(lambda: Accessible.text_of(desktop.training) == text, 10,
                     f"the {way} paste (the field reads {Accessible.text_of(desktop.training)!r})")
            # Enter throws the attempt away.
            desktop.type("\r", [0])
            wait_for(lambda: desktop.training_length() == 0, 10, "the field emptied")
            print(f"holders back: {way} pastes {text!r}")

        # A text larger than one X request comes a piece at a time; one too
        # long for a reference is refused whole, the reference kept.
        holders[0].set("k" * LARGE)
        desktop.back_tab()
        wait_for(lambda: desktop.focused(desktop.reference), 10, "Shift+Tab to the reference")
        keyboard.chord("Control_L", "v")
        wait_for(lambda: any(TOO_LONG in node.name for node in desktop.a11y.nodes()), 10,
                 "the refusal of the large paste")
        assert Accessible.text_of(desktop.reference) == SECRET, \
            f"a refused paste left the reference {Accessible.text_of(desktop.reference)[:8]!r}…"
        print(f"reference: {LARGE} characters, sent in pieces, refused whole")
        pinger.close()
        desktop.exit()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
