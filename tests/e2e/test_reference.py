#!/usr/bin/env python3
"""End to end in Xvfb: a reference pasted from the X clipboard keeps only
what keys can type into the training field, and an attempt at it is timed;
one longer than the program takes is refused with a message, never cut.
Read through AT-SPI."""

import subprocess
import sys

import pyatspi

from desktop import Accessible, TrainerWindow, wait_for

LIMIT = 1000


class Clipboard:
    """The display's CLIPBOARD, owned by xclip until closed."""

    def __init__(self, display_name):
        self._display = display_name
        self._owner = None

    def set(self, text):
        self.close()
        self._owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-display", self._display],
                                       stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._owner.stdin.write(text.encode())
        self._owner.stdin.close()
        # A paste before xclip owns the selection would get the old text.
        wait_for(lambda: self._read() == text.encode(), 10, "xclip to own the clipboard")

    def _read(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard", "-display", self._display],
                              capture_output=True).stdout

    def close(self):
        if self._owner:
            self._owner.kill()
            self._owner.wait()
            self._owner = None


def main(program):
    trainer = TrainerWindow(program)
    keyboard, a11y = trainer.keyboard, trainer.a11y
    clipboard = Clipboard(trainer.xvfb.name)
    try:
        clipboard.set("qw\ner\r\n\tty\n")
        keyboard.chord("Control_L", "v")
        wait_for(lambda: Accessible.text_of(trainer.reference) == "qwerty", 10,
                 f"the pasted reference (reads {Accessible.text_of(trainer.reference)!r})")
        keyboard.chord("Tab")
        wait_for(lambda: trainer.focused(trainer.training), 10, "Tab to the training field")
        keyboard.type("qwerty", [0] + [5] * 5)
        wait_for(lambda: trainer.entries() == 1, 10, "the attempt at the pasted reference")
        print(f"reference: the pasted line breaks and tabs left out, the attempt timed {a11y.time_shown()}")

        keyboard.chord("Shift_L", "Tab")
        wait_for(lambda: trainer.focused(trainer.reference), 10, "Shift+Tab to the reference")
        keyboard.chord("Control_L", "a")
        clipboard.set("k" * (LIMIT + 1))
        keyboard.chord("Control_L", "v")

        def message():
            return next((node.name for node in a11y.nodes() if "не может быть длиннее" in node.name
                         and node.getState().contains(pyatspi.STATE_SHOWING)), None)

        shown = wait_for(message, 10, "a message for the refused paste")
        assert Accessible.text_of(trainer.reference) == "qwerty", "a refused paste changed the reference"
        assert trainer.entries() == 1, "a refused paste emptied the list"
        print(f"reference: {LIMIT + 1} characters refused: {shown!r}")

        clipboard.set("k" * LIMIT)
        keyboard.chord("Control_L", "a")
        keyboard.chord("Control_L", "v")
        wait_for(lambda: Accessible.text_of(trainer.reference) == "k" * LIMIT, 10, f"{LIMIT} characters taken")

        trainer.exit()
        return 0
    finally:
        clipboard.close()
        trainer.close_and_report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
