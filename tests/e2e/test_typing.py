#!/usr/bin/env python3
"""End to end: the built program in Xvfb, typed at with real key events. Each
attempt's shown time must equal the difference of the X server's timestamps
of its first and last key press, to the millisecond; the field must empty;
core dumps must be off; masked fields must expose no text over AT-SPI; the
exit button must end the program with status 0."""

import sys

import pyatspi

from desktop import TRAINING_CAPTION, Accessible, TrainerWindow, server_elapsed, time_text, wait_for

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
    trainer = TrainerWindow(program)
    keyboard, a11y = trainer.keyboard, trainer.a11y
    try:
        with open(f"/proc/{trainer.app.pid}/limits") as limits:
            core = next(line.split()[4:6] for line in limits if line.startswith("Max core file size"))
        assert core == ["0", "0"], f"core dumps are allowed: {core}"

        trainer.set_reference(REFERENCE)
        for number, gaps in enumerate(ATTEMPT_GAPS, start=1):
            first = keyboard.presses_sent
            keyboard.type(REFERENCE, [20] + gaps)
            presses = trainer.server_presses(first, len(REFERENCE))
            expected = time_text(server_elapsed(presses))
            wait_for(lambda: trainer.entries() == number, 10, f"entry {number} in the list")
            shown = a11y.time_shown()
            field = Accessible.text_of(trainer.training)
            print(f"attempt {number}: server {expected}, shown {shown}, field {field!r}")
            assert shown == expected, f"attempt {number}: shown {shown}, server timestamps give {expected}"
            assert field == "", f"attempt {number}: the field kept {field!r}"

        # Masked, the fields show assistive technology nothing of the text.
        box = a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
        box.queryAction().doAction(0)
        wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED), 10, "the fields to be masked")
        for field in (trainer.reference, a11y.field(TRAINING_CAPTION)):
            shown = Accessible.text_of(field) + field.name + field.description
            assert REFERENCE not in shown, f"a masked field exposes {shown!r}"

        # Nor does selecting with the mouse offer it as the X primary
        # selection, as it does once the field is shown again.
        extent = trainer.reference.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        row = extent.y + extent.height // 2
        for masked in (True, False):
            if not masked:
                box.queryAction().doAction(0)
                wait_for(lambda: not box.getState().contains(pyatspi.STATE_CHECKED), 10, "the fields shown")
            keyboard.drag((extent.x + 2, row), (extent.x + extent.width - 2, row))
            if masked:
                wait_for(lambda: trainer.reference.queryText().getNSelections() == 1, 10, "a selection")
                assert keyboard.primary_selection_owner() == 0, "a masked field offered its text as PRIMARY"
            else:
                wait_for(lambda: keyboard.primary_selection_owner() != 0, 10, "the shown field's PRIMARY")

        status = trainer.exit()
        assert status == 0, f"exit status {status}"
        print("end to end: passed")
        return 0
    finally:
        output = trainer.close()
        if output.strip():
            print("program output:\n" + output)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
