#!/usr/bin/env python3
"""End to end in Xvfb, with a screen reader's listener on the accessibility
bus: the first Tab into the training field announces its focus before its
caret moves, and tabbing between the filled fields tells each focus first,
with no selection told apart from it; the mistype mark is announced once
each time it comes or goes, never per key, and the Caps Lock key not at
all, its warning being in the field's description; the list, tabbed into,
reads its selected entry. An announcement is Qt 6.8's announcement event,
or on Qt 6.4 a notification object shown with the message as its name.
(Every result told once, on every desktop setting: promises.py.)"""

import sys

from driver.reading import CAPS_LOCK_WARNING, REFERENCE_CAPTION, TRAINING_CAPTION, announced, listed_time
from driver.settings import Desktop
from driver.waiting import wait_for

REFERENCE = "qwerty"


def told(listener, first, a11y):
    """What a screen reader is given to say: the announcements, and where it
    says each change of the focused field's description, those."""
    said_too = a11y.description_changes_said()

    def said(event):
        if said_too and event["type"] == "object:property-change:accessible-description" \
                and event["name"] == TRAINING_CAPTION and event["data"]:
            return event["data"]
        return announced(event)

    return [m for m in map(said, listener.events(first)) if m is not None]


def main(program):
    # A Russian session, whose words the results are said in.
    with Desktop(program, "x11", reader="listener") as trainer:
        keyboard, a11y, listener = trainer.keyboard, trainer.a11y, trainer.listener
        # The first Tab into the training field: its focus goes out before its
        # caret moves, once, so a screen reader speaks the field's name.
        first = listener.count()
        trainer.set_reference(REFERENCE)
        wait_for(lambda: any(e["type"] == "focus:" and e["name"] == TRAINING_CAPTION for e in listener.events(first)),
                 10, "the training field's focus event")
        kinds = [e["type"] for e in listener.events(first) if e["name"] == TRAINING_CAPTION and e["role"] == "text"
                 and e["type"] in ("focus:", "object:text-caret-moved")]
        assert kinds[0] == "focus:" and kinds.count("focus:") == 1, f"the training field's first events: {kinds}"

        # Back to the filled reference, which selects its text, on, and back
        # again: each field's focus goes out before anything else of either
        # field, and no selection is told apart from it, neither the one the
        # field entered makes nor the one the field left drops. The events
        # come in order; Home, which unselects, is the end mark.
        first = listener.count()
        for keys in (("Shift_L", "Tab"), ("Tab",), ("Shift_L", "Tab"), ("Home",)):
            keyboard.chord(*keys)
        wait_for(lambda: any(e["type"] == "object:text-caret-moved" and e["name"] == REFERENCE_CAPTION
                             and e["detail1"] == 0 for e in listener.events(first)), 10, "the caret home")
        tabbed = [(e["type"], e["name"]) for e in listener.events(first) if e["name"] in (REFERENCE_CAPTION, TRAINING_CAPTION)
                and e["role"] == "text" and not e["type"].startswith("object:state-changed")]
        starts = [i for i, t in enumerate(tabbed) if t[0] == "focus:"] + [len(tabbed)]
        assert [tabbed[i][1] for i in starts[:-1]] == [REFERENCE_CAPTION, TRAINING_CAPTION, REFERENCE_CAPTION] \
            and starts[0] == 0, f"Tab and back: {tabbed}"
        for begin, end in zip(starts, starts[1:]):
            selections = [t for t in tabbed[begin:end] if t[0] == "object:text-selection-changed"]
            # Home's own unselecting, tabbed before its caret move, is the one
            # the last stretch may hold.
            home = [("object:text-selection-changed", REFERENCE_CAPTION)] if end == len(tabbed) else []
            assert selections == home, f"a selection tabbed apart from the focus: {tabbed[begin:end]}"
        print(f"announced: Tab and back told {tabbed}")
        keyboard.chord("Tab")
        wait_for(lambda: trainer.focused(a11y.field(TRAINING_CAPTION)), 10, "Tab to the training field")
        # The rest masked, with an attempt in the list, once it is told.
        trainer.mask()
        first = listener.count()
        keyboard.type(REFERENCE, [0, 40, 40, 40, 40, 40])
        wait_for(lambda: any(m.startswith("Время") for m in told(listener, first, a11y)), 10, "the attempt told")
        # Told by its showing alone: a change of name besides would be one
        # more message on the bus for every result.
        renamed = [e for e in listener.events(first)
                   if e["role"] == "notification" and e["type"] == "object:property-change:accessible-name"]
        assert renamed == [], f"an announcement's name told apart: {renamed}"

        # The mark: once when it comes, however many wrong keys follow, and
        # once when it goes.
        first = listener.count()
        keyboard.type("qx" + "y" * 5, [0] * 7)
        keyboard.type("\b" * 6, [0] * 6)
        wait_for(lambda: told(listener, first, a11y)[-1:] == ["Опечатка исправлена"], 10,
                 f"the mark's going announced (heard {told(listener, first, a11y)})")
        assert told(listener, first, a11y) == ["Опечатка", "Опечатка исправлена"], told(listener, first, a11y)
        keyboard.type("\r", [0])

        # The Caps Lock key is the screen reader's to say; the warning is in
        # the field's description, read with its name and by "where am I".
        first = listener.count()
        training = a11y.field(TRAINING_CAPTION)
        keyboard.chord("Caps_Lock")
        wait_for(lambda: CAPS_LOCK_WARNING in training.description, 10, "the warning in the description")
        keyboard.type("qwe", [0, 0, 0])
        keyboard.chord("Caps_Lock")
        wait_for(lambda: CAPS_LOCK_WARNING not in training.description, 10, "the warning gone from the description")
        keyboard.type("\r", [0])
        # Told after anything the keys before it made.
        wait_for(lambda: any(m.startswith("Попытка сброшена") for m in told(listener, first, a11y)), 10,
                 "the reset attempt announced")
        heard = [m for m in told(listener, first, a11y) if "Caps Lock" in m]
        assert heard == [], f"the Caps Lock key announced: {heard}"
        print(f"announced with Caps Lock on and off: {told(listener, first, a11y)}")

        # Tabbed into, the list says which entry is selected: the last time.
        first = listener.count()
        keyboard.chord("Tab")
        keyboard.chord("Tab")

        def entry_focused():
            return [listed_time(e["name"]) for e in listener.events(first)
                    if e["type"] == "focus:" and e["role"] == "list item"]

        wait_for(entry_focused, 10, "the list's selected entry read")
        assert entry_focused() == [a11y.time_shown()], f"read {entry_focused()}, the last time is {a11y.time_shown()}"
        print(f"the list reads its selected entry: {entry_focused()[0]}")

        trainer.exit()
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
