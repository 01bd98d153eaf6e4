#!/usr/bin/env python3
"""End to end on Wayland: the built program, natively on a headless sway,
typed at through the virtual-keyboard protocol with key times this test
chooses, and read through AT-SPI. A key at time 0, which is what fcitx5
hands back for every key, leaves its attempt untimed; a Cyrillic reference
types through the keyboard's second group, empties the list of the old one
and is timed exactly; the mistype mark and the Caps Lock warning come and
go, the lock heard from the seat with Qt 6.8. (Every attempt exact, across
the 32-bit wrap, and every result spoken by Orca, on Wayland too:
promises.py.)"""

import sys

from driver.reading import REFERENCE_CAPTION, TRAINING_CAPTION, Accessible, time_text
from driver.settings import Desktop
from driver.waiting import wait_for
from driver.wayland import VirtualKeyboard

REFERENCE = "qwerty12"
# First and last key times of attempts with a key at time 0, ms; one timed
# attempt between them, so that each untimed one clears a time.
ATTEMPTS = [(1000, 1250), (0, 777), (5000, 5321), (4294966796, 4294967296)]


def attempt(desktop, text, first, last):
    """Types text with its keys evenly from first to last, ms."""
    times = [first + (last - first) * i // (len(text) - 1) for i in range(len(text))]
    desktop.clock = times[0]
    desktop.type(text, [0] + [b - a for a, b in zip(times, times[1:])])


def main(program, keyboard_program, shm_preload, qt_version):
    hears_seat = tuple(int(part) for part in qt_version.split(".")[:2]) >= (6, 8)
    passed = False
    desktop = Desktop(program, "wayland", wayland_tools=(keyboard_program, shm_preload))
    try:
        a11y, keyboard = desktop.a11y, desktop.virtual_keyboard
        windows = [node for node in desktop.sway.windows() if node["app_id"] == "net.pwtrainer.PasswordTypingTrainer"]
        assert windows and windows[0]["shell"] == "xdg_shell", f"not a native Wayland window: {windows}"
        desktop.set_reference(REFERENCE)

        for first, last in ATTEMPTS:
            attempt(desktop, REFERENCE, first, last)
            expected = "" if first % 2**32 == 0 or last % 2**32 == 0 else time_text((last - first) % 2**32)
            wait_for(lambda: a11y.time_shown() == expected, 10, f"{expected or 'untimed'} (shows {a11y.time_shown()!r})")
            print(f"keys {first % 2**32} .. {last % 2**32}: {expected or 'untimed'}")

        # A Cyrillic reference, typed after Shift+Tab back to the reference,
        # empties the list; its attempt is timed.
        desktop.back_tab()
        wait_for(lambda: desktop.focused(desktop.field(REFERENCE_CAPTION)), 10, "Shift+Tab to the reference")
        russian = "пароль"
        desktop.type(russian + "\t", [100] * (len(russian) + 1))
        wait_for(lambda: desktop.entries() == [], 10, "the list emptied by the new reference")
        attempt(desktop, russian, 400000, 401234)
        wait_for(lambda: a11y.time_shown() == "1:234", 10, "the Cyrillic attempt")
        print("wayland: a Cyrillic reference, its attempt 1:234")

        # The mistype mark, masked.
        desktop.mask()
        training = desktop.field(TRAINING_CAPTION)
        desktop.type("x", [100])
        wait_for(lambda: Accessible.mistyped(training), 10, "the mistype mark")
        desktop.type("\b", [100])
        wait_for(lambda: not Accessible.mistyped(training), 10, "the mark gone after Backspace")

        # Caps Lock: the warning follows the Caps Lock key and the focus.
        warned = a11y.caps_lock_warned
        keyboard.caps_lock(501000)
        wait_for(lambda: warned() == [TRAINING_CAPTION], 10, f"the warning in the training field ({warned()})")
        desktop.clock = 501100
        desktop.back_tab()
        wait_for(lambda: warned() == [REFERENCE_CAPTION], 10, f"the warning in the reference ({warned()})")
        keyboard.caps_lock(501300)
        wait_for(lambda: warned() == [], 10, f"the warning gone with Caps Lock ({warned()})")
        # Locked with no key the program sees: with Qt 6.8 the program hears
        # the seat's lock at once; with Qt 6.4 only at its next key.
        keyboard.lock(VirtualKeyboard.LOCK)
        if hears_seat:
            wait_for(lambda: warned() == [REFERENCE_CAPTION], 10, f"the warning with no key ({warned()})")
        desktop.clock = 501400
        desktop.type("\t", [0])
        wait_for(lambda: warned() == [TRAINING_CAPTION], 10, f"the warning at the next key ({warned()})")
        keyboard.lock(0)
        keyboard.caps_lock(501500)
        keyboard.caps_lock(501600)
        wait_for(lambda: warned() == [], 10, f"the warning gone ({warned()})")
        print("wayland: the mistype mark and the Caps Lock warning come and go")

        desktop.exit()
        print("wayland: passed")
        passed = True
        return 0
    finally:
        desktop.close_and_report()
        if not passed:
            print("sway's output, last lines:\n" + "\n".join(desktop.compositor_output.splitlines()[-30:]))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
