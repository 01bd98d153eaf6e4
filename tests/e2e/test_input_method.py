#!/usr/bin/env python3
"""End to end with a real ibus daemon on the test's own bus, and an engine
that asks for the text around the cursor (ibus-typing-booster): what the
program sends the daemon, read with dbus-monitor, holds no character typed
into a masked field; once the field is shown it holds the text, as it does
for any field, so the check can fail."""

import shutil
import sys
import tempfile

import pyatspi

from driver.input_methods import IBus
from driver.reading import TRAINING_CAPTION
from driver.waiting import wait_for
from driver.window import TrainerWindow

REFERENCE = "qzjvw"
ENGINE = "typing-booster"


def main(program):
    folder = tempfile.mkdtemp()
    ibus = IBus(folder)
    trainer = None
    try:
        trainer = TrainerWindow(program, env=ibus.program_env())
        keyboard, a11y = trainer.keyboard, trainer.a11y
        trainer.reference.queryEditableText().setTextContents(REFERENCE)
        box = a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
        box.queryAction().doAction(0)
        keyboard.type("\t", [0])
        wait_for(lambda: trainer.focused(a11y.field(TRAINING_CAPTION)), 10, "the training field's focus")

        # The engine asks for the text around the cursor as soon as it runs.
        ibus.use_engine(ENGINE)
        wait_for(lambda: ibus.surrounding_texts(), 60, "the engine to ask for the surrounding text")
        # Masked from the start, shown, and masked again while the field
        # keeps the focus: from the first key on, a masked field's keys
        # and text stay away from the input method.
        for masked in (True, False, True):
            if trainer.focused(a11y.field(TRAINING_CAPTION)) and masked != (
                    a11y.field(TRAINING_CAPTION).getRole() == pyatspi.ROLE_PASSWORD_TEXT):
                box.queryAction().doAction(0)
                role = pyatspi.ROLE_PASSWORD_TEXT if masked else pyatspi.ROLE_TEXT
                wait_for(lambda: a11y.field(TRAINING_CAPTION).getRole() == role, 10, "the mask switched")
            asked, keys = len(ibus.surrounding_texts()), ibus.keys_sent()
            # Short of the reference, which would empty the field; the space
            # commits what the engine composes, where it gets the keys, and
            # Enter empties the field for the next round.
            keyboard.type(REFERENCE[:-1] + " \r", [30] * (len(REFERENCE) + 1))
            def typed_texts():
                return [text for text in ibus.surrounding_texts()[asked:] if any(c in text for c in REFERENCE)]
            # Shown, the engine's commit must come back as the field's text.
            wait_for(lambda: len(ibus.surrounding_texts()) >= asked + len(REFERENCE) and (masked or typed_texts()), 30,
                     "the surrounding text after each key")
            texts, typed = ibus.surrounding_texts()[asked:], typed_texts()
            keys = ibus.keys_sent() - keys
            print(f"{'masked' if masked else 'shown'}: {keys} keys sent, {len(texts)} surrounding texts, "
                  f"{len(typed)} with typed characters, e.g. {texts[-3:]}")
            if masked:
                assert not typed, f"a masked field's text went to the input method: {typed[:5]}"
                assert keys == 0, f"{keys} keys of a masked field went to the input method"
            else:
                assert typed and keys, "a shown field's keys never reached the input method: the check proves nothing"
        print("input method: passed")
        return 0
    finally:
        if trainer:
            trainer.close_and_report()
        ibus.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
