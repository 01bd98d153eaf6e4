#!/usr/bin/env python3
"""End to end with fcitx5, the input method many desktops start, on the
test's own bus with a configuration of its own. Its Qt frontend hands every
key it passes on back with timestamp 0, so each key's time must come from
the X server's report of that very key: an attempt typed while fcitx5 is
paused and resumed with keys waiting in it shows exactly the difference of
the server's key times, or none at all, never a time nobody typed; pinyin's
commits are timed from the space that commits the first character. (Every
attempt exact with fcitx5, shown and masked, on X11 and Wayland:
promises.py.)"""

import sys
import time

from driver.reading import Accessible, TRAINING_CAPTION, time_text
from driver.waiting import Timeout, wait_for
from driver.settings import Desktop
from driver.x11 import server_elapsed

REFERENCE = "qzxjv"


def paused_attempt(trainer, fcitx, gaps):
    """Types the reference with gaps, fcitx5 stopped after the first key with
    the next two waiting in it for 0.6 s; what was shown and what the
    server's key times give. The last key goes once the field holds the
    others: the field empties only by it then."""
    keyboard = trainer.keyboard
    first = keyboard.presses_sent
    keyboard.type(REFERENCE[0], gaps[:1])
    wait_for(lambda: trainer.training_length() == 1, 10, "the first key in the field")
    fcitx.pause()
    keyboard.type(REFERENCE[1:3], gaps[1:3])
    wait_for(lambda: trainer.recorder.count() >= keyboard.presses_sent, 10, "the keys sent")
    # How long it stays stopped is what is tried.
    time.sleep(0.6)
    fcitx.resume()
    keyboard.type(REFERENCE[3:-1], gaps[3:-1])
    wait_for(lambda: trainer.training_length() == len(REFERENCE) - 1, 10, "the keys before the last in the field")
    keyboard.type(REFERENCE[-1], gaps[-1:])
    expected = time_text(server_elapsed(trainer.server_presses(first, len(REFERENCE))))
    wait_for(lambda: trainer.training_length() == 0 and trainer.a11y.time_shown() in ("", expected), 30,
             "the attempt")
    return trainer.a11y.time_shown(), expected


def main(program):
    with Desktop(program, "x11", "fcitx5") as trainer:
        trainer.set_reference(REFERENCE)
        # fcitx5 stops with keys waiting in it, and goes on 0.6 s later.
        shown, expected = paused_attempt(trainer, trainer.ime, [20, 10, 10, 30, 30])
        print(f"fcitx5, paused: server {expected}, shown {shown or 'untimed'}")
        assert shown in ("", expected), f"shown {shown}, a time nobody typed: the server gives {expected}"
        trainer.exit()
    return pinyin(program)


# Pinyin: each space commits the character composed from the keys before it.
PINYIN_KEYS, PINYIN_TEXT = "ni hao ", "你好"
# The space commits the whole of it at once.
WHOLE_KEYS = "nihao "
PINYIN_GAPS = [[20, 0, 0, 0, 0, 0, 0], [20, 40, 90, 60, 30, 200, 70], [20, 150, 5, 300, 1, 1, 500]]


def pinyin(program):
    """An attempt typed through pinyin starts at the key that began its
    first composition, the n of "ni", and ends with the space that committed
    好: timed from one to the other, or untimed, never otherwise. Masked,
    fcitx5 composes nothing, as in any password field: the keys go in as
    they are."""
    with Desktop(program, "x11", "fcitx5", engine="pinyin") as trainer:
        keyboard, fcitx = trainer.keyboard, trainer.ime
        # Keys before the engine has loaded would go in as they are.
        wait_for(lambda: "Loaded addon pinyin" in fcitx.log_text(), 60, "the pinyin engine")
        trainer.reference.queryEditableText().setTextContents("")
        keyboard.type(PINYIN_KEYS + "\t", [0] * (len(PINYIN_KEYS) + 1))
        wait_for(lambda: trainer.focused(trainer.a11y.field(TRAINING_CAPTION)), 10, "the training field")
        assert Accessible.text_of(trainer.reference) == PINYIN_TEXT, \
            f"pinyin made {Accessible.text_of(trainer.reference)!r} of {PINYIN_KEYS!r}"
        results = []
        for number, gaps in enumerate(PINYIN_GAPS, start=1):
            first = keyboard.presses_sent
            keyboard.type(PINYIN_KEYS, gaps)
            presses = trainer.server_presses(first, len(PINYIN_KEYS))
            expected = time_text(server_elapsed([presses[0], presses[-1]]))
            try:
                wait_for(lambda: trainer.training_length() == 0
                         and (len(trainer.entries()) == number or trainer.a11y.time_shown() in ("", expected)), 30,
                         f"pinyin attempt {number}")
            except Timeout:
                raise AssertionError(f"pinyin attempt {number} of {expected} left "
                                     f"{Accessible.text_of(trainer.training)!r}, shows {trainer.a11y.time_shown()!r}, "
                                     f"lists {trainer.entries()}") from None
            results.append((trainer.a11y.time_shown(), expected))
            print(f"pinyin: server {expected}, shown {results[-1][0] or 'untimed'}")
        wrong = [r for r in results if r[0] not in ("", r[1])]
        assert not wrong, f"pinyin attempts given a time nobody typed: {wrong}"
        assert any(shown for shown, _ in results), "no pinyin attempt timed"

        # One commit of the whole reference is an attempt of its own, timed
        # from the key that began its composition.
        timed = []
        for number, gaps in enumerate(([20, 40, 90, 60, 30, 200], [20, 10, 300, 5, 70, 40]), start=1):
            first = keyboard.presses_sent
            keyboard.type(WHOLE_KEYS, gaps)
            expected = time_text(server_elapsed(trainer.server_presses(first, len(WHOLE_KEYS))))
            try:
                wait_for(lambda: trainer.training_length() == 0 and trainer.a11y.time_shown() in ("", expected), 30,
                         f"the one-commit attempt {number}")
            except Timeout:
                raise AssertionError(f"the one-commit attempt of {expected} left "
                                     f"{Accessible.text_of(trainer.training)!r}, shows {trainer.a11y.time_shown()!r}") \
                    from None
            timed += [trainer.a11y.time_shown()] if trainer.a11y.time_shown() else []
            print(f"pinyin, one commit: server {expected}, shown {trainer.a11y.time_shown() or 'untimed'}")
        assert timed, "no one-commit attempt timed"

        trainer.mask()
        keyboard.type(PINYIN_KEYS, [20] * len(PINYIN_KEYS))
        wait_for(lambda: trainer.training_length() == len(PINYIN_KEYS), 10,
                 f"the keys of {PINYIN_KEYS!r} as they are in the masked field")
        print("pinyin: passed")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
