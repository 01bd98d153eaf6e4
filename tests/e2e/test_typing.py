#!/usr/bin/env python3
"""End to end: the built program in Xvfb, typed at with real key events. Each
attempt's shown time must equal the difference of the X server's timestamps
of its first and last key press, to the millisecond; the field must empty;
core dumps must be off; masked fields must expose no text over AT-SPI; the
exit button must end the program with status 0."""

import os
import subprocess
import sys

import pyatspi

from desktop import Accessible, KeyRecorder, Keyboard, Xvfb, time_text, wait_for

TITLE = "Измеритель-тренажер скорости набора паролей"
REFERENCE_CAPTION = "Эталонная строка:"
TRAINING_CAPTION = "Тренажерное поле:"
REFERENCE = "qwerty12"

# Server-side gaps before each key after the first; distinct totals, so every
# attempt adds a new entry to the list.
ATTEMPT_GAPS = [
    [0] * 7,
    [1, 0, 3, 0, 7, 0, 2],
    [37, 113, 5, 250, 0, 61, 9],
    [400, 0, 0, 0, 0, 0, 1],
]


def main(program):
    xvfb = Xvfb()
    recorder = KeyRecorder(xvfb.name)
    keyboard = Keyboard(xvfb.name)
    env = dict(os.environ, DISPLAY=xvfb.name, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        window = wait_for(lambda: keyboard.window_named(TITLE), 30, "the window to map")
        a11y = Accessible("password-typing-trainer")
        reference_field = wait_for(lambda: a11y.field(REFERENCE_CAPTION), 30, "the reference field over AT-SPI")
        training_field = a11y.field(TRAINING_CAPTION)
        assert training_field is not None, "the training field is not named by its caption"

        with open(f"/proc/{app.pid}/limits") as limits:
            core = next(line.split()[4:6] for line in limits if line.startswith("Max core file size"))
        assert core == ["0", "0"], f"core dumps are allowed: {core}"

        keyboard.focus(window)
        wait_for(lambda: reference_field.getState().contains(pyatspi.STATE_FOCUSED), 10,
                 "the reference field to have the focus")
        keyboard.type(REFERENCE + "\t", [0] * (len(REFERENCE) + 1))
        wait_for(lambda: training_field.getState().contains(pyatspi.STATE_FOCUSED), 10,
                 "Tab to move to the training field")
        assert Accessible.text_of(reference_field) == REFERENCE

        for number, gaps in enumerate(ATTEMPT_GAPS, start=1):
            before = recorder.count()
            keyboard.type(REFERENCE, [20] + gaps)
            wait_for(lambda: recorder.count() >= before + len(REFERENCE), 30, "the server to process the keys")
            presses = recorder.presses(before, len(REFERENCE))
            first, last = presses[0][1], presses[len(REFERENCE) - 1][1]
            expected = time_text((last - first) % 2**32)
            wait_for(lambda: len(a11y.by_role(pyatspi.ROLE_LIST_ITEM)) == number, 10, f"entry {number} in the list")
            shown = a11y.time_shown()
            field = Accessible.text_of(training_field)
            print(f"attempt {number}: server {expected}, shown {shown}, field {field!r}")
            assert shown == expected, f"attempt {number}: shown {shown}, server timestamps give {expected}"
            assert field == "", f"attempt {number}: the field kept {field!r}"

        # Masked, the fields show assistive technology nothing of the text.
        box = a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
        box.queryAction().doAction(0)
        wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED), 10, "the fields to be masked")
        for field in (reference_field, a11y.field(TRAINING_CAPTION)):
            shown = Accessible.text_of(field) + field.name + field.description
            assert REFERENCE not in shown, f"a masked field exposes {shown!r}"

        # Nor does selecting with the mouse offer it as the X primary
        # selection, as it does once the field is shown again.
        extent = reference_field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        row = extent.y + extent.height // 2
        for masked in (True, False):
            if not masked:
                box.queryAction().doAction(0)
                wait_for(lambda: not box.getState().contains(pyatspi.STATE_CHECKED), 10, "the fields shown")
            keyboard.drag((extent.x + 2, row), (extent.x + extent.width - 2, row))
            if masked:
                wait_for(lambda: reference_field.queryText().getNSelections() == 1, 10, "a selection")
                assert keyboard.primary_selection_owner() == 0, "a masked field offered its text as PRIMARY"
            else:
                wait_for(lambda: keyboard.primary_selection_owner() != 0, 10, "the shown field's PRIMARY")

        assert a11y.press("Выход"), "no exit button"
        status = app.wait(timeout=10)
        assert status == 0, f"exit status {status}"
        print("end to end: passed")
        return 0
    finally:
        if app.poll() is None:
            app.kill()
        output = app.communicate()[0].decode("utf-8", "replace")
        if output.strip():
            print("program output:\n" + output)
        recorder.close()
        xvfb.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
