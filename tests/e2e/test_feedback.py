#!/usr/bin/env python3
"""End to end in Xvfb: a mistyped key marks the training field at once, shown
or masked, and a key that makes the text right again takes the mark away;
the Caps Lock warning follows a real Caps Lock key (XTest) and the keyboard
focus; the window and every control say what they are, by role, name,
description and label; one object has the focus at each Tab stop; Enter
on the focused exit button ends the program. All read through AT-SPI, as
a screen reader reads them."""

import re
import sys

import pyatspi

from driver.reading import Accessible, REFERENCE_CAPTION, TITLE_SAID, TRAINING_CAPTION, listed_time
from driver.waiting import wait_for
from driver.settings import Desktop

REFERENCE = "qwerty12"
AVERAGE_CAPTION = "Средняя скорость, символов в секунду"
# The last result in words, in English as this session is.
SUMMARY = r"Last result\. Time \d+ seconds? \d+ milliseconds?\. Average speed .+ per second\."
# Role, name and description (patterns), and the name of the control's label.
CONTROLS = [
    (pyatspi.ROLE_FRAME, TITLE_SAID, "", None),
    (pyatspi.ROLE_PASSWORD_TEXT, REFERENCE_CAPTION, "", REFERENCE_CAPTION),
    # The last result in its description, as Qt 6.4's build has it.
    (pyatspi.ROLE_PASSWORD_TEXT, TRAINING_CAPTION, f"({SUMMARY})?", TRAINING_CAPTION),
    (pyatspi.ROLE_CHECK_BOX, "не показывать", "Скрывает текст эталонной строки и тренажерного поля", None),
    (pyatspi.ROLE_LIST, "Лучшие времена", "", None),
    (pyatspi.ROLE_PUSH_BUTTON, "Выход", "", None),
    (pyatspi.ROLE_LABEL, SUMMARY, "", None),
    (pyatspi.ROLE_LABEL, r"\d+(\.\d\d)? characters? per second", "", AVERAGE_CAPTION),
]
# From the reference onwards.
TAB_ORDER = [(TRAINING_CAPTION, pyatspi.ROLE_PASSWORD_TEXT), ("Выход", pyatspi.ROLE_PUSH_BUTTON),
             ("Лучшие времена", pyatspi.ROLE_LIST), ("не показывать", pyatspi.ROLE_CHECK_BOX),
             (REFERENCE_CAPTION, pyatspi.ROLE_PASSWORD_TEXT), (TRAINING_CAPTION, pyatspi.ROLE_PASSWORD_TEXT),
             ("Выход", pyatspi.ROLE_PUSH_BUTTON)]


def main(program):
    with Desktop(program, "x11", language=None) as trainer:
        keyboard, a11y = trainer.keyboard, trainer.a11y
        trainer.set_reference(REFERENCE)
        for masked in (False, True):
            training = a11y.field(TRAINING_CAPTION)
            keyboard.type("qx", [0, 0])
            wait_for(lambda: Accessible.mistyped(training), 10, f"the mark (masked: {masked})")
            keyboard.type("\b", [0])
            wait_for(lambda: not Accessible.mistyped(training), 10, f"the mark gone after Backspace ({masked})")
            keyboard.type("wertz", [0] * 5)
            wait_for(lambda: Accessible.mistyped(training), 10, f"the mark on the last key ({masked})")
            keyboard.type("\r", [0])
            wait_for(lambda: not Accessible.mistyped(training), 10, f"the mark gone after Enter ({masked})")
            # Distinct times, so each is a new entry.
            keyboard.type(REFERENCE, [0] + [1 + masked] * (len(REFERENCE) - 1))
            wait_for(lambda: len(trainer.entries()) == 1 + masked, 10, f"the attempt timed ({masked})")
            assert not Accessible.mistyped(training), "an exact attempt marked"
            if not masked:
                box = a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
                box.queryAction().doAction(0)
                wait_for(lambda: a11y.field(TRAINING_CAPTION).getRole() == pyatspi.ROLE_PASSWORD_TEXT, 10, "masking")
        print("feedback: the mark comes and goes, shown and masked")

        # Caps Lock switched on in the training field, carried to the
        # reference, gone when the focus leaves the fields, back when it
        # returns, gone when switched off.
        warned = a11y.caps_lock_warned
        assert warned() == [], warned()
        keyboard.chord("Caps_Lock")
        wait_for(lambda: warned() == [TRAINING_CAPTION], 10, f"the warning in the training field ({warned()})")
        keyboard.chord("Shift_L", "Tab")
        wait_for(lambda: warned() == [REFERENCE_CAPTION], 10, f"the warning in the reference ({warned()})")
        keyboard.chord("Shift_L", "Tab")
        wait_for(lambda: warned() == [], 10, f"no warning on the check box ({warned()})")
        keyboard.chord("Tab")
        wait_for(lambda: warned() == [REFERENCE_CAPTION], 10, f"the warning back in the reference ({warned()})")
        keyboard.chord("Caps_Lock")
        wait_for(lambda: warned() == [], 10, f"the warning gone with Caps Lock ({warned()})")
        # Switched on away from the fields, it shows as soon as a field has
        # the focus.
        keyboard.chord("Shift_L", "Tab")
        wait_for(lambda: trainer.focused(a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]), 10, "the check box's focus")
        keyboard.chord("Caps_Lock")
        keyboard.chord("Tab")
        wait_for(lambda: warned() == [REFERENCE_CAPTION], 10, f"the warning on entering with Caps Lock ({warned()})")
        # Switched while no window of ours has the keyboard, so no key of it
        # reaches us: X11 tells the lock all the same. The state change comes
        # before the focus on the same connection.
        reference = a11y.field(REFERENCE_CAPTION)
        for lock, expected in (("off", []), ("on", [REFERENCE_CAPTION])):
            keyboard.unfocus()
            wait_for(lambda: not trainer.focused(reference), 10, "the focus gone")
            assert warned() == [], f"a warning without the focus: {warned()}"
            keyboard.chord("Caps_Lock")
            keyboard.focus(trainer.window)
            wait_for(lambda: trainer.focused(reference), 10, "the reference's focus on return")
            assert warned() == expected, f"switched {lock} away, back with {warned()}"
        keyboard.chord("Caps_Lock")
        wait_for(lambda: warned() == [], 10, f"the warning gone ({warned()})")
        print("feedback: the Caps Lock warning comes and goes with the lock and the focus")

        # What the controls say they are: masked by now.
        nodes = a11y.nodes()
        for role, name, description, labelled_by in CONTROLS:
            found = [node for node in nodes if node.getRole() == role and re.fullmatch(name, node.name)]
            assert len(found) == 1, f"{len(found)} {pyatspi.Role(role).value_nick} named {name!r}"
            node = found[0]
            assert re.fullmatch(description, node.description), f"{node.name!r} described as {node.description!r}"
            labels = [r.getTarget(0).name for r in node.getRelationSet()
                      if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
            assert labels == ([labelled_by] if labelled_by else []), f"{node.name!r} labelled by {labels}"
        # "Where am I" in the training field finds the last result where its
        # description holds it.
        description = a11y.field(TRAINING_CAPTION).description
        if not a11y.description_changes_said():
            assert re.fullmatch(SUMMARY, description), f"the training field described as {description!r}"
        else:
            assert description == "", f"the training field described as {description!r}"
        # Its icon for the desktop, the larger ones left to the theme.
        icons = keyboard.icon_sizes(trainer.window)
        assert sorted(icons) == [(size, size) for size in (16, 24, 32, 48, 64)], f"the window's icons: {icons}"
        print("feedback: the window and every control say what they are")

        # Around the Tab order, one object has the focus at each stop (with
        # the list, its selected entry, the last time), ending on the exit
        # button.
        for name, role in TAB_ORDER:
            keyboard.chord("Tab")

            def focused():
                # A list's row by the time it shows.
                return [(listed_time(node.name) if node.getRole() == pyatspi.ROLE_LIST_ITEM else node.name,
                         node.getRole()) for node in a11y.nodes() if node.getState().contains(pyatspi.STATE_FOCUSED)]

            wait_for(lambda: (name, role) in focused(), 10, f"Tab to {name!r} (focused: {focused()})")
            expected = [(name, role)]
            if role == pyatspi.ROLE_LIST:
                expected.append((a11y.time_shown(), pyatspi.ROLE_LIST_ITEM))
            wait_for(lambda: focused() == expected, 10, f"at {name!r}, only {expected} focused: {focused()}")
        print("feedback: one object has the focus at each Tab stop")

        # Enter on the focused exit button ends the program.
        keyboard.chord("Return")
        status = trainer.app.wait(timeout=30)
        assert status == 0, f"exit status {status}"
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
