#!/usr/bin/env python3
"""End to end: the built program in Xvfb, typed at with real key events: core
dumps are off; only keys the field types make an attempt (not an undo, not
Alt with a letter); AltGr, a Russian layout, dead keys and Compose type and
complete, timed exactly against the X server's own key timestamps from the
first key pressed for the attempt, a one-key attempt too; the key goes where
the caret is; the best time stands first; the exit button ends the program
with status 0. (Every attempt exact, and nothing of a masked field given
away, on every desktop setting: promises.py.)"""

import sys

import pyatspi

from driver.reading import Accessible, listed_time, time_text
from driver.waiting import Timeout, wait_for
from driver.settings import Desktop
from driver.x11 import server_elapsed

REFERENCE = "qwerty12"


def main(program):
    with Desktop(program, "x11") as trainer:
        keyboard, a11y = trainer.keyboard, trainer.a11y
        with open(f"/proc/{trainer.app.pid}/limits") as limits:
            core = next(line.split()[4:6] for line in limits if line.startswith("Max core file size"))
        assert core == ["0", "0"], f"core dumps are allowed: {core}"

        trainer.set_reference(REFERENCE)

        # Only keys the field types count. An undo after a completion brings
        # nothing back: the last key then starts a new attempt.
        keyboard.type(REFERENCE, [20] + [0] * 7)
        keyboard.chord("Control_L", "z")
        keyboard.type(REFERENCE[-1], [0])
        wait_for(lambda: Accessible.text_of(trainer.training) == REFERENCE[-1], 10, "the last key alone in the field")
        time_before = a11y.time_shown()
        # Alt with the last character is a mnemonic, not typing: it completes
        # nothing and the field never sees it.
        keyboard.type("\r" + REFERENCE[:-1], [0] * len(REFERENCE))
        keyboard.chord("Alt_L", REFERENCE[-1])
        keyboard.type("x", [0])
        wait_for(lambda: Accessible.text_of(trainer.training) == REFERENCE[:-1] + "x", 10, "Alt+key kept out")
        assert a11y.time_shown() == time_before, "Alt+key completed an attempt"
        keyboard.type("\r", [0])

        # AltGr on a German keyboard, the letters of a Russian one and a dead
        # key's character among keys sent at an auto-type's pace type and
        # complete, in order and timed exactly. A reference set through the
        # accessibility interface, with no focus, empties the list of the
        # old one.
        for layout, reference, keys, last, gap in (
                ("de", "ab@", None, ("ISO_Level3_Shift", "q"), 30), ("ru", "пароль", None, None, 30),
                ("us(intl)", "xék", ["x", "dead_acute", "e", "k"], None, 0),
                ("us(intl)", "kéx", ["k", "dead_acute", "e", "x"], None, 20),
                # Begun by a dead key, timed from it; one key, or one Compose
                # sequence, is an attempt of its own.
                ("us(intl)", "éx", ["dead_acute", "e", "x"], None, 20), ("us", "k", None, None, 0),
                ("us compose:ralt", "©", ["Multi_key", "o", "c"], None, 20)):
            keyboard.use_layout(*layout.split())
            trainer.reference.queryEditableText().setTextContents(reference)
            wait_for(lambda: len(trainer.entries()) == 0, 10, f"the list emptied for {reference!r}")
            first = keyboard.presses_sent
            if keys:
                keyboard.press([keyboard.keycode_of(name) for name in keys], [20] + [gap] * (len(keys) - 1))
            else:
                typed = reference[:-1] if last else reference
                keyboard.type(typed, [20] + [gap] * (len(typed) - 1))
            if last:
                keyboard.chord(*last)
            presses = trainer.server_presses(first, keyboard.presses_sent - first)
            expected = time_text(server_elapsed(presses))
            wait_for(lambda: len(trainer.entries()) == 1, 10, f"the attempt at {reference!r} in the list")
            assert a11y.time_shown() == expected, f"{reference!r}: shown {a11y.time_shown()}, server gives {expected}"
            print(f"{layout} layout, {reference!r}: server {expected}, shown {a11y.time_shown()}")
        keyboard.use_layout("us")

        # The key goes where the caret is: an attempt completes on what the
        # field then holds, timed from the key that began it.
        trainer.reference.queryEditableText().setTextContents("abcd")
        wait_for(lambda: len(trainer.entries()) == 0, 10, "the list emptied for 'abcd'")
        for steps, field, completes in (
                (["a", "b", "c", "Left", "d"], "abdc", False),
                (["a", "b", "c", ("Control_L", "a"), "d"], "d", False),
                (["a", "b", "c", "KP_Home", "d"], "dabc", False),
                (["b", "c", "d", "Home", "a"], "", True),
                (["a", "b", "c", "x", ("Shift_L", "Left"), "d"], "", True)):
            entries, first = len(trainer.entries()), keyboard.presses_sent
            # Each row at a pace of its own: an equal time would add no entry.
            gap = 20 + 15 * entries
            for step in steps:
                if isinstance(step, tuple):
                    keyboard.chord(*step)
                else:
                    keyboard.press([keyboard.keycode_of(step)], [gap])
            expected = time_text(server_elapsed(trainer.server_presses(first, keyboard.presses_sent - first)))
            try:
                wait_for(lambda: Accessible.text_of(trainer.training) == field
                         and len(trainer.entries()) == entries + completes, 10, f"{steps} to leave {field!r}")
            except Timeout:
                raise AssertionError(f"{steps} left {Accessible.text_of(trainer.training)!r}, "
                                     f"{len(trainer.entries())} entries, time {a11y.time_shown()!r}") from None
            if completes:
                assert a11y.time_shown() == expected, f"{steps}: shown {a11y.time_shown()}, server gives {expected}"
            print(f"caret: {steps} leave {field!r}, time {a11y.time_shown() if completes else 'none'}")
            keyboard.type("\r", [0])
            wait_for(lambda: Accessible.text_of(trainer.training) == "", 10, "Enter to empty the field")

        # The best time stands first, though "0:150" sorts before "0:99" as text.
        trainer.reference.queryEditableText().setTextContents("ab")
        wait_for(lambda: len(trainer.entries()) == 0, 10, "the list emptied for 'ab'")
        made = []
        for gap in (150, 99, 1005):
            first = keyboard.presses_sent
            keyboard.type("ab", [30, gap])
            made.append(server_elapsed(trainer.server_presses(first, 2)))
            wait_for(lambda: len(trainer.entries()) == len(made), 10, f"the attempt of {gap} ms in the list")
        listed = [listed_time(item.name) for item in a11y.by_role(pyatspi.ROLE_LIST_ITEM)]
        assert listed == [time_text(ms) for ms in sorted(made)], f"listed {listed}, made {made} ms"
        print(f"best first: {listed}")

        trainer.exit()
        print("end to end: passed")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
