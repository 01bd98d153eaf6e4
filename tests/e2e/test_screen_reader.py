#!/usr/bin/env python3
"""End to end, with a screen reader's listener on the accessibility bus: the
masked field's new role is announced at once; a Russian layout and dead
keys typed masked are timed exactly against the X server's own key
timestamps, the composed character keeping its place among the keys the
bridge holds back when the listener takes keys too; no event carries a
typed character of theirs, a star stands for each; a completed attempt
moves no focus to the list. (Every attempt exact and nothing masked on the
bus, on every desktop setting: promises.py.)"""

import sys

import pyatspi

from driver.reading import TRAINING_CAPTION, time_text
from driver.waiting import wait_for
from driver.settings import Desktop
from driver.x11 import server_elapsed

REFERENCE = "qzxjv"


def text_events(listener, first):
    return [e for e in listener.events(first) if e["type"].startswith("object:text-changed")]


def main(program, listens_to_keys):
    with Desktop(program, "x11", reader="listener", listener_keys=listens_to_keys) as trainer:
        keyboard, a11y, listener = trainer.keyboard, trainer.a11y, trainer.listener
        # The bridge learns of the listener at its own pace: wait until it
        # sends events.
        trainer.set_reference(REFERENCE)
        wait_for(lambda: any(e["type"].startswith("object:state-changed:focused") for e in listener.events()),
                 30, "the listener to hear the program")

        keyboard.type(REFERENCE, [20, 0, 0, 0, 0])
        wait_for(lambda: len(trainer.entries()) == 1, 10, "the shown attempt in the list")
        # The attempt's last event, the emptied field, carries its characters;
        # events come at the bus's pace, so what follows it is what masking
        # must guard.
        wait_for(lambda: any(e["name"] == TRAINING_CAPTION and "delete" in e["type"] and e["data"] == REFERENCE[:-1]
                             for e in listener.events()), 10, "the shown field's characters to be heard")

        box = a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
        masked_from = listener.count()
        box.queryAction().doAction(0)
        wait_for(lambda: any(e["type"].startswith("object:state-changed:focused") and e["detail1"] == 1
                             and e["role"] == "password text" and e["name"] == TRAINING_CAPTION
                             for e in listener.events(masked_from)), 10,
                 "the training field announced as a password field")
        # A new object, with the new role.
        training = a11y.field(TRAINING_CAPTION)
        assert training.getRole() == pyatspi.ROLE_PASSWORD_TEXT

        # A mistyped key and Backspace, then Enter.
        keyboard.type(REFERENCE[:2] + "a\b\r", [0] * 5)

        # A Russian layout, and a dead key composing é: typed masked, timed
        # exactly.
        # At an auto-type's pace, the composed character must keep its place
        # among the keys the bridge holds back.
        for layout, reference, keys, gap in (
                ("ru", "пароль", None, 30), ("us(intl)", "aé", ["a", "dead_acute", "e"], 40),
                ("us(intl)", "kaxéb", ["k", "a", "x", "dead_acute", "e", "b"], 20),
                ("us(intl)", "xék", ["x", "dead_acute", "e", "k"], 0)):
            keyboard.use_layout(layout)
            trainer.set_reference(reference, keys)
            wait_for(lambda: len(trainer.entries()) == 0, 10, f"the list emptied for the {layout} reference")
            first = keyboard.presses_sent
            if keys:
                keyboard.press([keyboard.keycode_of(name) for name in keys], [20] + [gap] * (len(keys) - 1))
            else:
                keyboard.type(reference, [20] + [gap] * (len(reference) - 1))
            presses = trainer.server_presses(first, keyboard.presses_sent - first)
            expected = time_text(server_elapsed(presses))
            wait_for(lambda: len(trainer.entries()) == 1, 10, f"the {layout} attempt in the list")
            print(f"{layout}, masked: server {expected}, shown {a11y.time_shown()}")
            assert a11y.time_shown() == expected, f"{layout}: shown {a11y.time_shown()}, server gives {expected}"
        keyboard.use_layout("us")

        heard = text_events(listener, masked_from)
        leaked = [e for e in heard if any(c in e["data"] for c in REFERENCE + "aпарольé")]
        assert not leaked, f"masked characters on the bus: {leaked[:5]}"
        assert any(e["data"] == "*" and "insert" in e["type"] for e in heard), "no star heard for a typed key"
        assert any(e["data"] == "****" and "delete" in e["type"] for e in heard), "the emptied field not heard"
        listed = [e for e in listener.events(masked_from) if e["role"] in ("list", "list item")
                  and (e["type"].startswith("focus") or e["type"].startswith("object:state-changed:focused"))]
        assert not listed, f"the list claimed the focus: {listed[:3]}"
        # Asked anew: reading the masked references back showed them, and
        # masking again made the field a new object.
        assert trainer.focused(trainer.training), "the training field lost the focus"
        print("screen reader: passed")
        return 0


if __name__ == "__main__":
    # "keys": the listener also takes every key first, as a screen reader
    # does; the bridge then waits for it before it lets each key through
    # (by hand only: see CMakeLists.txt).
    sys.exit(main(sys.argv[1], sys.argv[2:] == ["keys"]))
