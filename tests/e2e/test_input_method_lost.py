#!/usr/bin/env python3
"""End to end: ibus killed, on X11, and a new daemon started later. While
it is gone, keys go into the field as they are, an attempt timed exactly
against the X server's own key times; the new daemon is given a shown
field's keys again, and composes again, while a masked field's keys still
pass it by. (Killed in the middle of an attempt, on X11 and Wayland, with
the window's pings answered throughout: faults.py.)"""

import sys

from driver.reading import time_text
from driver.settings import Desktop
from driver.waiting import Timeout, wait_for

REFERENCE = "kqzjv"
GAPS = [20, 30, 100, 100, 100]
# An engine of ibus's own that composes a dead key's character.
COMPOSING_ENGINE = "xkb:us:intl:eng"


def typed_attempt(desktop, gaps, landing=True):
    """Types an attempt of the reference whole; once it is shown and listed
    with the time the X server's key times give, that time."""
    times = desktop.type(REFERENCE, gaps, landing=landing)
    expected = time_text((times[-1] - times[0]) % 2**32)
    try:
        wait_for(lambda: desktop.training_length() == 0 and desktop.a11y.time_shown() == expected
                 and expected in desktop.entries(), 30, "the attempt, timed exactly")
    except Timeout:
        raise AssertionError(f"the attempt of {expected}: the field holds {desktop.training_length()} characters, "
                             f"the label shows {desktop.a11y.time_shown()!r}") from None
    return expected


def through_input_method(desktop):
    """Taps Shift until the input method is given one: its frontend
    connects to a new daemon at its own pace, and keys typed before then
    pass it by."""
    def given():
        before = desktop.ime.keys_sent()
        desktop.keyboard.chord("Shift_L")
        try:
            return wait_for(lambda: desktop.ime.keys_sent() > before, 1, "the input method to get Shift")
        except Timeout:
            return False
    wait_for(given, 30, "the restarted input method to get keys")


def main(program):
    with Desktop(program, "x11", "ibus") as desktop:
        desktop.use_layout("us(intl)")
        desktop.set_reference(REFERENCE)
        desktop.ime.kill()
        print(f"ibus gone: {typed_attempt(desktop, GAPS, landing=False)} as the window system timed it")

        desktop.ime.restart()
        through_input_method(desktop)
        for masked in (False, True):
            desktop.mask(masked)
            keys = desktop.ime.keys_sent()
            expected = typed_attempt(desktop, GAPS)
            given = desktop.ime.keys_sent() - keys
            kind = "masked" if masked else "shown"
            print(f"{kind}, ibus restarted: {expected} as the window system timed it, {given} key events given to it")
            if masked:
                assert given == 0, f"{given} key events of the masked field reached ibus"
            else:
                # A press and a release of each key.
                assert given >= 2 * len(REFERENCE), f"the restarted ibus was given {given} key events"
        # Where nothing composes, a dead key types nothing.
        desktop.mask(False)
        desktop.ime.use_engine(COMPOSING_ENGINE)
        wait_for(lambda: desktop.ime.engine() == COMPOSING_ENGINE, 10, "the restarted ibus's engine")
        desktop.set_reference("é", ["dead_acute", "e"])
        print("the restarted ibus composes a dead key's character again")
        desktop.exit()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
