#!/usr/bin/env python3
"""End to end in Xvfb, through AT-SPI as any client of the accessibility bus
can: every question a screen reader may ask of a field's text (at, before
and after every offset, by character, word, sentence and line) is answered
at once, shown and masked, and the program still takes an attempt after;
masked, a client can set no text into either field, so it can learn nothing
of the reference from the mistype mark; and masking gives up the primary
selection that selecting the shown reference took."""

import subprocess
import sys
import threading

import pyatspi

from driver.reading import Accessible, MISTYPED, REFERENCE_CAPTION, TRAINING_CAPTION
from driver.waiting import wait_for
from driver.settings import Desktop

REFERENCE = "abc def. gh ij"
BOUNDARIES = (pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START, pyatspi.TEXT_BOUNDARY_WORD_END,
              pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_SENTENCE_END,
              pyatspi.TEXT_BOUNDARY_LINE_START, pyatspi.TEXT_BOUNDARY_LINE_END)
ANSWER_WITHIN = 1.0


def answered(call):
    """What call returns, or raises if it takes longer than a second: a
    question left unanswered is a program that hangs."""
    result = []
    thread = threading.Thread(target=lambda: result.append(call()), daemon=True)
    thread.start()
    thread.join(ANSWER_WITHIN)
    if thread.is_alive():
        raise AssertionError("no answer within a second")
    return result[0] if result else None


def ask_everything(field, caption):
    """Every question at every offset; the answers a shown field gives."""
    text = field.queryText()
    count = text.characterCount
    answers = []
    for offset in range(-1, count + 1):
        for boundary in BOUNDARIES:
            for question in (text.getTextBeforeOffset, text.getTextAtOffset, text.getTextAfterOffset):
                try:
                    answers.append(answered(lambda: question(offset, boundary)))
                except AssertionError:
                    raise AssertionError(f"{caption}: {question.__name__}({offset}, {boundary}) never answered") \
                        from None
    return answers


def primary(display_name):
    return subprocess.run(["xclip", "-o", "-selection", "primary", "-display", display_name],
                          capture_output=True, timeout=10).stdout.decode("utf-8", "replace")


def main(program):
    with Desktop(program, "x11") as trainer:
        keyboard, a11y = trainer.keyboard, trainer.a11y
        trainer.set_reference(REFERENCE)
        keyboard.type("abc d", [0] * 5)
        wait_for(lambda: Accessible.text_of(a11y.field(TRAINING_CAPTION)) == "abc d", 10, "the half-typed attempt")
        for caption in (REFERENCE_CAPTION, TRAINING_CAPTION):
            answers = ask_everything(a11y.field(caption), caption)
            assert any(a[0] for a in answers), f"{caption}: the shown text gave no answer at all"
        print(f"shown: {len(answers)} questions of the training field each answered within a second")

        # Selected while shown, the reference is the primary selection.
        keyboard.chord("Shift_L", "Tab")
        wait_for(lambda: trainer.focused(a11y.field(REFERENCE_CAPTION)), 10, "Shift+Tab to the reference")
        keyboard.chord("Home")
        keyboard.chord("Shift_L", "End")
        wait_for(lambda: primary(trainer.display) == REFERENCE, 10, "the selected reference as the primary")
        keyboard.chord("Shift_L", "Tab")
        box = a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
        wait_for(lambda: trainer.focused(box), 10, "Shift+Tab to the check box")
        keyboard.chord("space")
        wait_for(lambda: a11y.field(TRAINING_CAPTION).getRole() == pyatspi.ROLE_PASSWORD_TEXT, 10, "the mask")
        wait_for(lambda: REFERENCE not in primary(trainer.display), 10, "masking to give up the primary selection")
        print(f"masked: the primary selection now holds {primary(trainer.display)!r}")

        for caption in (REFERENCE_CAPTION, TRAINING_CAPTION):
            answers = ask_everything(a11y.field(caption), caption)
            # A "*" for each character: the length, and no character.
            leaked = [a for a in answers if a[0].strip("*")]
            assert not leaked, f"{caption}, masked, answered with text: {leaked[:3]}"
            assert any(a[0] for a in answers), f"{caption}, masked, gave not even its length"

        # A client's guesses: whatever it sets, inserts or pastes, neither
        # field's text nor the mark changes.
        training, reference = a11y.field(TRAINING_CAPTION), a11y.field(REFERENCE_CAPTION)
        length = training.queryText().characterCount
        for guess in ("a", "b", REFERENCE[:5], REFERENCE):
            training.queryEditableText().setTextContents(guess)
            training.queryEditableText().insertText(0, guess, len(guess))
            reference.queryEditableText().setTextContents(guess)
            assert training.queryText().characterCount == length, f"a client set {guess!r} into the masked field"
            assert reference.queryText().characterCount == len(REFERENCE), "a client set the masked reference"
            assert not Accessible.mistyped(training), f"the mark changed for {guess!r}"
        training.queryEditableText().deleteText(0, length)
        assert training.queryText().characterCount == length, "a client deleted the masked field's text"
        assert training.description != MISTYPED

        # Still responsive: the rest of the attempt completes it.
        keyboard.chord("Tab")
        keyboard.chord("Tab")
        wait_for(lambda: trainer.focused(a11y.field(TRAINING_CAPTION)), 10, "Tab to the training field")
        keyboard.chord("End")
        keyboard.type(REFERENCE[5:], [0] * (len(REFERENCE) - 5))
        wait_for(lambda: len(trainer.entries()) == 1, 10, "the attempt completed after the questions")
        print("accessible text: passed")
        trainer.exit()
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
