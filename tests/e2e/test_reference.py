#!/usr/bin/env python3
"""End to end in Xvfb: a reference pasted from the X clipboard or set through
the accessibility interface keeps only what keys can type into the training
field, and an attempt at it is timed; one longer than the program takes, in
characters as a person sees them, is refused with a message, never cut; an
attempt with pasted text is not timed. Read through AT-SPI."""

import sys

import pyatspi

from driver.reading import Accessible, REFERENCE_CAPTION
from driver.waiting import wait_for
from driver.settings import Desktop
from driver.x11 import Clipboard

LIMIT = 1000


def replayed(text, name, events):
    """text with the text changes that events tell of the object named name
    applied."""
    for event in events:
        if event["name"] != name or not event["type"].startswith("object:text-changed:"):
            continue
        at, length = event["detail1"], event["detail2"]
        if event["type"].startswith("object:text-changed:insert"):
            text = text[:at] + event["data"] + text[at:]
        elif event["type"].startswith("object:text-changed:delete"):
            text = text[:at] + text[at + length:]
    return text


def main(program):
    trainer = Desktop(program, "x11", reader="listener")
    keyboard, a11y, listener = trainer.keyboard, trainer.a11y, trainer.listener
    clipboard = Clipboard(trainer.display)
    try:
        # Invisible characters ride along with a paste: they go, as line
        # breaks and tabs do, and the attempt can complete.
        clipboard.set("qw\ner\u200b\r\n\tty\ufeff\u00ad\n")
        keyboard.chord("Control_L", "v")
        wait_for(lambda: Accessible.text_of(trainer.reference) == "qwerty", 10,
                 f"the pasted reference (reads {Accessible.text_of(trainer.reference)!r})")
        keyboard.chord("Tab")
        wait_for(lambda: trainer.focused(trainer.training), 10, "Tab to the training field")
        keyboard.type("qwerty", [0] + [5] * 5)
        wait_for(lambda: len(trainer.entries()) == 1, 10, "the attempt at the pasted reference")
        print(f"reference: the pasted line breaks, tabs and invisible characters left out, the attempt timed "
              f"{a11y.time_shown()}")

        # Text pasted into an attempt was not typed: it is not timed.
        timed = a11y.time_shown()
        clipboard.set("wert")
        keyboard.type("q", [0])
        keyboard.chord("Control_L", "v")
        wait_for(lambda: Accessible.text_of(trainer.training) == "qwert", 10, "the paste into the attempt")
        keyboard.type("y", [0])
        wait_for(lambda: Accessible.text_of(trainer.training) == "", 10, "the attempt with a paste completed")
        assert a11y.time_shown() == "" and len(trainer.entries()) == 1, \
            f"an attempt with pasted text showed {a11y.time_shown()!r} after {timed!r}, {len(trainer.entries())} entries"
        print("reference: an attempt with pasted text completes untimed")

        keyboard.chord("Shift_L", "Tab")
        wait_for(lambda: trainer.focused(trainer.reference), 10, "Shift+Tab to the reference")
        keyboard.chord("Control_L", "a")
        clipboard.set("k" * (LIMIT + 1))
        first = listener.count()
        keyboard.chord("Control_L", "v")

        def message():
            return next((node.name for node in a11y.nodes() if "не может быть длиннее" in node.name
                         and node.getState().contains(pyatspi.STATE_SHOWING)), None)

        shown = wait_for(message, 10, "a message for the refused paste")
        assert Accessible.text_of(trainer.reference) == "qwerty", "a refused paste changed the reference"
        assert len(trainer.entries()) == 1, "a refused paste emptied the list"
        print(f"reference: {LIMIT + 1} characters refused: {shown!r}")
        # What a screen reader was told of the reference adds up to what it
        # holds: no insertion that did not happen. The caret's move home is
        # told after whatever the paste told.
        keyboard.chord("Home")
        wait_for(lambda: any(e["type"] == "object:text-caret-moved" and e["name"] == REFERENCE_CAPTION
                             and e["detail1"] == 0 for e in listener.events(first)), 10, "the caret home")
        told = replayed("qwerty", REFERENCE_CAPTION, listener.events(first))
        assert told == "qwerty", f"after the refused paste, the events tell of {told[:12]!r}… ({len(told)})"

        # The limit counts characters as a person sees them: an emoji is one.
        for text in ("k" * LIMIT, "\U0001F600" * LIMIT, "e\u0301" * LIMIT):
            clipboard.set(text)
            keyboard.chord("Control_L", "a")
            keyboard.chord("Control_L", "v")
            wait_for(lambda: Accessible.text_of(trainer.reference) == text, 10, f"{LIMIT} characters of {text[:2]!r}")
        clipboard.set("\U0001F600" * (LIMIT + 1))
        keyboard.chord("Control_L", "a")
        keyboard.chord("Control_L", "v")
        wait_for(message, 10, f"a message for {LIMIT + 1} emoji")
        assert Accessible.text_of(trainer.reference) == "e\u0301" * LIMIT, "a refused paste changed the reference"

        # Through the accessibility interface, as through the clipboard.
        editable = trainer.reference.queryEditableText()
        for text in ("k" * (LIMIT + 1), "ab\tc" + "y" * LIMIT):
            editable.setTextContents(text)
            wait_for(message, 10, f"a message for {text[:4]!r}…")
            kept = Accessible.text_of(trainer.reference)
            assert kept == "e\u0301" * LIMIT, f"set through the bus, the reference reads {kept[:8]!r}… ({len(kept)})"
        editable.setTextContents("ab\tc\u200b")
        wait_for(lambda: Accessible.text_of(trainer.reference) == "abc", 10, "the tab and the zero-width space left out")
        print("reference: the limit counts characters; the bus's edits keep only what can be typed")

        trainer.exit()
        return 0
    finally:
        clipboard.close()
        trainer.close_and_report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
