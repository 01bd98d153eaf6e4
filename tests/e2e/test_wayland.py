#!/usr/bin/env python3
"""End to end on Wayland: the built program, natively on a headless sway,
typed at through the virtual-keyboard protocol with key times this test
chooses, and read through AT-SPI. Each attempt must show exactly the
difference of its first and last key's times, across the 32-bit wrap and
from or to time 0 too; the list and the average follow; masking, a Cyrillic
reference and a changed reference behave as on X11. Orca listens
throughout, as a blind user's would, and speaks each result, unless another
Orca runs for this user."""

import json
import os
import subprocess
import sys

import pyatspi

from driver.orca import Orca
from driver.processes import another_orca
from driver.reading import APP_NAME, Accessible, REFERENCE_CAPTION, TITLE, TRAINING_CAPTION, heard_placing, heard_result, time_text
from driver.waiting import wait_for
from driver.wayland import Sway, VirtualKeyboard
from driver.x11 import Xvfb

REFERENCE = "qwerty12"
# First and last key times of each attempt, ms.
ATTEMPTS = [
    (1000, 1250),
    (5000, 66005),
    (100000, 109087),
    (4294967000, 4294967000 + 501),  # the last key after the wrap, at 205
    # A key at time 0 is what fcitx5 hands back for every key, whatever its
    # time: such an attempt is not timed.
    (0, 777),
    (4294966796, 4294967296),
]


def key_times(first, last, count):
    return [first + (last - first) * i // (count - 1) for i in range(count)]


def average_speed(entries, length):
    """As a Russian session shows it, with a decimal comma."""
    speeds = [length / t * 1000 for t in (int(s) * 1000 + int(z) for s, z in (e.split(":") for e in entries)) if t]
    return f"{sum(speeds) / len(speeds):.2f}".replace(".", ",") if speeds else "0 c/s"


def main(program, keyboard_program, shm_preload, qt_version):
    hears_seat = tuple(int(part) for part in qt_version.split(".")[:2]) >= (6, 8)
    sway = Sway(shm_preload)
    env = dict(os.environ, WAYLAND_DISPLAY=sway.socket, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               LANG="ru_RU.UTF-8", LANGUAGE="ru")
    for name in ("DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    program_env = dict(env)
    if "ASAN_OPTIONS" in env:
        # Qt 6.4's Wayland plugin leaves objects behind at exit, some from a
        # library already unloaded, which no suppression can name.
        program_env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"] + ":detect_leaks=0"
    # The keyboard comes first. Until sway has a keyboard, the program has
    # none to bind, and sway drops the keys it sends before the program's
    # wl_keyboard exists: the first keys of the reference were lost in CI.
    keyboard = app = orca = orca_display = None
    passed = False

    def spoken(time, first):
        # An announcement, with its placing; not the last result read again.
        heard = (lambda s: heard_placing(s) is not None and heard_result(s)[0] == time)
        return orca.wait_to_say(f"the result {time}", heard, first) if orca else "(no Orca)"

    try:
        keyboard = VirtualKeyboard(keyboard_program, env)
        app = subprocess.Popen([program], env=program_env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        a11y = Accessible(APP_NAME)
        reference = wait_for(lambda: a11y.field(REFERENCE_CAPTION), 60, "the window on sway")
        if another_orca():
            print("wayland: without Orca, since another Orca runs for this user")
        else:
            # Orca 43 reads its modifier keys' map from an X display, which
            # GNOME and Plasma give it in Xwayland.
            orca_display = Xvfb()
            orca = Orca(orca_display.name, env)
            orca.wait_to_say("the window's title", lambda s: TITLE in s)
            # The query after it reaches the window after the registry's
            # word of Orca's listeners.
            orca.wait_listening()
        tree = json.loads(sway.ipc("get_tree"))
        windows = [node for node in walk(tree) if node.get("app_id") == "net.pwtrainer.PasswordTypingTrainer"]
        assert windows and windows[0]["shell"] == "xdg_shell", f"not a native Wayland window: {windows}"
        wait_for(lambda: reference.getState().contains(pyatspi.STATE_FOCUSED), 10, "the reference's focus")

        keyboard.type(REFERENCE + "\t", range(10, 10 + len(REFERENCE) + 1))
        training = a11y.field(TRAINING_CAPTION)
        wait_for(lambda: training.getState().contains(pyatspi.STATE_FOCUSED), 10, "Tab to the training field")
        assert Accessible.text_of(reference) == REFERENCE, f"the reference reads {Accessible.text_of(reference)!r}"

        exact = untimed = 0
        for first, last in ATTEMPTS:
            said = len(orca.spoken()) if orca else 0
            keyboard.type(REFERENCE, key_times(first, last, len(REFERENCE)))
            if first % 2**32 == 0 or last % 2**32 == 0:
                wait_for(lambda: a11y.time_shown() == "", 10, f"the untimed attempt (shows {a11y.time_shown()!r})")
                untimed += 1
                print(f"keys {first % 2**32} .. {last % 2**32}: untimed")
                continue
            expected = time_text((last - first) % 2**32)
            wait_for(lambda: a11y.time_shown() == expected, 10, f"{expected} shown (shows {a11y.time_shown()!r})")
            exact += 1
            heard = spoken(expected, said)
            print(f"keys {first % 2**32} .. {last % 2**32}: shown {a11y.time_shown()}, Orca said {heard!r}")
        entries = [node.name for node in a11y.by_role(pyatspi.ROLE_LIST_ITEM)]
        assert len(entries) == len(ATTEMPTS) - untimed, entries
        average = average_speed(entries, len(REFERENCE))
        wait_for(lambda: a11y.average_shown() == average, 10, f"the average {average} (shown {a11y.average_shown()})")

        # Masked, an attempt is timed the same; then a Cyrillic reference,
        # typed after Shift+Tab back to it, empties the list.
        box = a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
        box.queryAction().doAction(0)
        wait_for(lambda: a11y.field(TRAINING_CAPTION).getRole() == pyatspi.ROLE_PASSWORD_TEXT, 10, "masking")
        said = len(orca.spoken()) if orca else 0
        keyboard.type(REFERENCE, key_times(200000, 203333, len(REFERENCE)))
        wait_for(lambda: a11y.time_shown() == "3:333", 10, "the masked attempt")
        exact += 1
        print(f"masked: Orca said {spoken('3:333', said)!r}")
        keyboard.hold(VirtualKeyboard.SHIFT)
        keyboard.type("\t", [300000])
        keyboard.hold(0)
        reference = a11y.field(REFERENCE_CAPTION)
        wait_for(lambda: reference.getState().contains(pyatspi.STATE_FOCUSED), 10, "Shift+Tab to the reference")
        russian = "пароль"
        keyboard.type(russian + "\t", range(300100, 300100 + len(russian) + 1))
        wait_for(lambda: a11y.by_role(pyatspi.ROLE_LIST_ITEM) == [], 10, "the list emptied by the new reference")
        keyboard.type(russian, key_times(400000, 401234, len(russian)))
        wait_for(lambda: a11y.time_shown() == "1:234", 10, "the Cyrillic attempt")
        exact += 1
        print(f"wayland: {exact} of {len(ATTEMPTS) + 2 - untimed} timed attempts exact, {untimed} untimed"
              + (", each spoken by Orca" if orca else ""))

        # The mistype mark, masked.
        training = a11y.field(TRAINING_CAPTION)
        keyboard.type("x", [500000])
        wait_for(lambda: Accessible.mistyped(training), 10, "the mistype mark")
        keyboard.type("\b", [500100])
        wait_for(lambda: not Accessible.mistyped(training), 10, "the mark gone after Backspace")

        # Caps Lock: the warning follows the Caps Lock key and the focus.
        warned = a11y.caps_lock_warned
        keyboard.caps_lock(501000)
        wait_for(lambda: warned() == [TRAINING_CAPTION], 10, f"the warning in the training field ({warned()})")
        keyboard.hold(VirtualKeyboard.SHIFT)
        keyboard.type("\t", [501100])
        keyboard.hold(0)
        wait_for(lambda: warned() == [REFERENCE_CAPTION], 10, f"the warning in the reference ({warned()})")
        keyboard.caps_lock(501200)
        wait_for(lambda: warned() == [], 10, f"the warning gone with Caps Lock ({warned()})")
        # Locked with no key the program sees: with Qt 6.8 the program hears
        # the seat's lock at once; with Qt 6.4 only at its next key.
        keyboard.lock(VirtualKeyboard.LOCK)
        if hears_seat:
            wait_for(lambda: warned() == [REFERENCE_CAPTION], 10, f"the warning with no key ({warned()})")
        keyboard.type("\t", [501300])
        wait_for(lambda: warned() == [TRAINING_CAPTION], 10, f"the warning at the next key ({warned()})")
        keyboard.lock(0)
        keyboard.caps_lock(501400)
        keyboard.caps_lock(501500)
        wait_for(lambda: warned() == [], 10, f"the warning gone ({warned()})")
        print("wayland: the mistype mark and the Caps Lock warning come and go")

        assert a11y.press("Выход"), "no exit button"
        status = app.wait(timeout=30)
        assert status == 0, f"exit status {status}"
        print("wayland: passed")
        passed = True
        return 0
    finally:
        if orca:
            orca.close()
        if orca_display:
            orca_display.close()
        if keyboard:
            keyboard.close()
        output = ""
        if app:
            if app.poll() is None:
                app.kill()
            output = app.communicate()[0]
        compositor = sway.close()
        if output.strip():
            print("program output:\n" + output)
        if not passed:
            print("sway's output, last lines:\n" + "\n".join(compositor.splitlines()[-30:]))


def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
