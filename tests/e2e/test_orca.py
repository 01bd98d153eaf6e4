#!/usr/bin/env python3
"""End to end with Orca itself, headless: speech-dispatcher speaks through
espeak-ng into libao's null device, and Orca's debug log lists what it
says. The first Tab speaks the training field's name; a completed attempt
is spoken with its placing, its figures reaching speech-dispatcher as
words and digits that espeak-ng reads as numbers; "where am I" and flat
review read the masked field as stars; a mistype is spoken when it comes
and goes; the list is spoken with its name, its rows in words with their
place by the arrows and by flat review, and empty once; a t that Orca took for its
own command lends no later t its time. Skipped (77) when another Orca runs
for this user, since Orca refuses to start a second. (Every result spoken,
every attempt exact and nothing masked spoken, with Orca on every desktop
setting: promises.py.)"""

import re
import subprocess
import sys

import pyatspi

from driver.reading import Accessible, REFERENCE_CAPTION, ROW_SAID, TRAINING_CAPTION, heard_placing, heard_result, said_speed, time_text
from driver.waiting import Timeout, wait_for
from driver.settings import Desktop, OrcaElsewhere
from driver.x11 import server_elapsed

SKIP = 77
REFERENCE = "qwerty"
LIST_NAME = "Лучшие времена"
LIST_EMPTY = "Пусто"
AVERAGE_CAPTION = "Средняя скорость, символов в секунду"
TAKEN_REFERENCE = "tiger42"
TAKEN_GAPS = [100, 660, 2000, 300]
# From the training field on, round to it: what each control is called.
TAB_TOUR = ["Выход", LIST_NAME, "не показывать", REFERENCE_CAPTION, TRAINING_CAPTION]
# Marks of punctuation as Debian's symbol tables read them out under Orca's
# default punctuation ("most"), and a space said as a key's name.
PUNCTUATION_SAID = re.compile(r"двоеточие|косая черта|круглая|точка с запятой|тире|дефис|кавычка|процент|"
                              r"квадратная|фигурная|\bspace\b")
# Orca's learn mode, as it says it coming and going, and KP_Add's command
# named there.
LEARN_MODE = "Вход в режим изучения"
LEARN_MODE_LEFT = "Выход из режима изучения"
SAY_ALL = "Прочитать весь документ"


def main(program):
    try:
        # In a Russian session, as our users have: Orca's own words and the
        # decimal comma are Russian.
        trainer = Desktop(program, "x11", reader="orca", voice_logged=True)
    except OrcaElsewhere:
        print("skipped: another Orca runs for this user, and Orca refuses to start a second")
        return SKIP
    keyboard, a11y, orca = trainer.keyboard, trainer.a11y, trainer.orca
    try:
        said = len(orca.spoken())
        trainer.set_reference(REFERENCE)
        orca.wait_to_say("the training field's name", lambda s: s.startswith(TRAINING_CAPTION), said)
        print(f"orca, first Tab: {orca.spoken(said)}")

        def heard_as_said(said, first):
            """What the synthesiser was given from the first'th text on, once
            it has had what Orca said, which begins with the same word."""
            word = re.match(r"\w*", said)[0]
            try:
                wait_for(lambda: any(re.match(r"\w*", s)[0] == word for s in orca.synthesised()[first:]), 30,
                         f"the voice to be given {said!r}")
            except Timeout:
                raise Timeout(f"the voice was not given {said!r}, but {orca.synthesised()[first:]}") from None
            return [s for s in orca.synthesised()[first:] if s not in ("левый shift", "табуляция", "левый control")]

        def said_before_flush(first):
            """What Orca says from the first'th utterance on, until it echoes a
            lone Control pressed now: Orca takes keys and events in one
            queue, so whatever it had still to say comes first."""
            marker = len(orca.spoken())
            keyboard.chord("Control_L")
            orca.wait_to_say("a lone Control", lambda s: s == "левый control", marker)
            heard = orca.spoken(first)
            echo = len(heard) - 1 - heard[::-1].index("левый control")
            return [s for s in heard[:echo] if s not in ("левый shift", "табуляция", "левый control")]

        # The list, empty, tells so once after its name, and no row.
        said_before_flush(len(orca.spoken()))
        said = len(orca.spoken())
        for _ in range(3):
            keyboard.chord("Shift_L", "Tab")
        wait_for(lambda: trainer.focused(a11y.by_role(pyatspi.ROLE_LIST)[0]), 10, "Shift+Tab to the list")
        orca.wait_to_say("the empty list", lambda s: LIST_EMPTY in s, said)
        heard = said_before_flush(said)
        print(f"orca, the empty list: {heard}")
        assert sum(s.count(LIST_EMPTY) for s in heard) == 1, f"empty, once: {heard}"
        assert not any(ROW_SAID.search(s) for s in heard), heard
        said = len(orca.spoken())
        for _ in range(3):
            keyboard.chord("Tab")
        orca.wait_to_say("the training field again", lambda s: s.startswith(TRAINING_CAPTION), said)
        said_before_flush(said)

        # Back to the filled reference and on: each field's name first, its
        # text once and whole, and nothing said of the field left.
        for keys, caption in ((("Shift_L", "Tab"), REFERENCE_CAPTION), (("Tab",), TRAINING_CAPTION)):
            said_before_flush(len(orca.spoken()))
            said = len(orca.spoken())
            keyboard.chord(*keys)
            orca.wait_to_say(f"{caption} on Tab", lambda s: s.startswith(caption), said)
            heard = said_before_flush(said)
            print(f"orca, {'+'.join(keys)}: {heard}")
            assert heard[0].startswith(caption), f"before the name: {heard}"
            assert not any("не выделен" in s for s in heard), f"the field left: {heard}"
            if caption == REFERENCE_CAPTION:
                texts = [s for s in heard if REFERENCE[:-1] in s]
                assert len(texts) == 1 and REFERENCE in texts[0], f"the text, once and whole: {heard}"

        # Caps Lock: its key is Orca's to say, and ours is not said again; a
        # field tabbed into with the lock on says the warning once, after
        # its name.
        for keys, check in ((("Caps_Lock",), "caps lock включено"), (("Shift_L", "Tab"), REFERENCE_CAPTION),
                            (("Tab",), TRAINING_CAPTION), (("Caps_Lock",), "caps lock отключено")):
            said_before_flush(len(orca.spoken()))
            # As a person who has not tabbed back and forth in the last 2 s.
            orca.forget_cached()
            said = len(orca.spoken())
            keyboard.chord(*keys)
            # The key's effect reaches Orca after the key itself.
            orca.wait_to_say(check, lambda s: s.startswith(check), said)
            heard = said_before_flush(said)
            print(f"orca, Caps Lock, {'+'.join(keys)}: {heard}")
            ours = [s for s in heard if "Caps Lock" in s]
            if check.startswith("caps lock"):
                assert ours == [], f"{check}, and said again: {heard}"
            else:
                assert heard[0].startswith(check), f"before the name: {heard}"
                assert len(ours) == 1, f"the warning, once: {heard}"

        # Round every control, as heard.
        for caption in TAB_TOUR:
            heard_from = len(orca.synthesised())
            said = len(orca.spoken())
            keyboard.chord("Tab")
            orca.wait_to_say(f"{caption} on Tab", lambda s: s.startswith(caption), said)
            print(f"heard, Tab to {caption}: {heard_as_said(caption, heard_from)}")

        for masked in (False, True):
            said = len(orca.spoken())
            if masked:
                trainer.mask()
                # Keys echo by what Orca last heard has the focus, so a person
                # types once it has said the field anew, as a password's (in
                # the words of the session's language: "пароль", "password").
                orca.wait_to_say("the masked field", lambda s: s.startswith(TRAINING_CAPTION), said)
            keyboard.type(REFERENCE, [0, 60, 60, 60, 60, 60] if masked else [0, 40, 40, 40, 40, 40])
            shown = wait_for(lambda: len(trainer.entries()) == 1 + masked and a11y.time_shown(), 10, "the attempt listed")
            average = a11y.average_shown()
            # The announcement, with its placing; not the last result that
            # the field's description gives again.
            result = orca.wait_to_say("the result", lambda s: heard_placing(s) is not None, said)
            print(f"orca, {'masked' if masked else 'shown'} attempt: {orca.spoken(said)}")
            # Figures a synthesiser reads as numbers: no colon, no decimal comma.
            assert heard_result(result) == (shown, average), f"{result!r} for {shown} and {average}"
            assert not re.search(r"\d[:,]\d", result), result
            # What reached speech-dispatcher, after Orca's punctuation: no
            # mark of punctuation said by name or left between digits, where
            # espeak-ng read "11 ,66" as "одиннадцать шесть шесть"; and what
            # espeak-ng makes of it.
            sent = wait_for(lambda: next((t for t in orca.sent() if heard_placing(t) == heard_placing(result)
                                          and heard_result(t) == (shown, average)), None), 10, "the result sent")
            assert not re.search(r"двоеточие|запятая|\d\s+[,:]", sent), f"sent to speech-dispatcher: {sent!r}"
            phonemes = subprocess.run(["espeak-ng", "-v", "ru", "-q", "-x", sent], capture_output=True, text=True,
                                      check=True).stdout.split()
            print(f"orca, sent to speech-dispatcher: {sent!r}; espeak-ng: {' '.join(phonemes)}")
            # The first time is the best; the masked one, slower, second.
            placing = heard_placing(result)
            assert placing == ("Место в списке 2" if masked else "Новое лучшее время"), placing

        # Masked, the text reads as a "*" for each character: "where am I"
        # (KP_Enter) and the caret's moves tell its length, as the eye sees
        # it, and no character.
        # Orca may answer the bridge too late, and KP_Enter goes on to the
        # field as an Enter that empties it, even after Orca has spoken. The
        # bridge hands keys on in order, so the key typed next tells: up to 5
        # tries.
        def two_typed():
            keyboard.type("qw", [0, 40])
            wait_for(lambda: trainer.training_length() == 2, 10, "two characters typed")

        two_typed()
        for _ in range(5):
            said = len(orca.spoken())
            keyboard.chord("KP_Enter")
            where = orca.wait_to_say("where am I", lambda s: s.startswith(TRAINING_CAPTION), said)
            keyboard.type("e", [0])
            try:
                wait_for(lambda: trainer.training_length() == 3, 10, "the key after KP_Enter")
                break
            except Timeout:
                # Emptied, and "e" began an attempt of its own, or went
                # with Orca's late answer.
                keyboard.type("\r", [0])
                wait_for(lambda: trainer.training_length() == 0, 10, "the field emptied")
                two_typed()
        else:
            raise AssertionError("Orca took no KP_Enter")
        assert re.search(r"(?<!\*)\*\*(?!\*)", where), f"where am I, two characters typed: {where!r}"
        # And the last result, once its announcement has passed, where the
        # field's description holds it.
        if not a11y.description_changes_said():
            found = orca.wait_to_say("the last result", lambda s: heard_result(s) is not None,
                                     orca.spoken(said).index(where) + said)
            assert heard_result(found) == (shown, average), \
                f"where am I: {found!r} for {shown} and {average}; Orca said {orca.spoken(said)}"
        where_said = orca.spoken(said)
        # The key typed after it may have cut it short before the voice had it.
        try:
            heard_where = wait_for(lambda: [s for s in orca.synthesised()
                                            if s.startswith(f"{TRAINING_CAPTION} пароль ")], 10, "where am I heard")
            print(f"heard, where am I: {heard_where[-1]}")
        except Timeout:
            print("heard, where am I: cut short by the next key")

        # Flat review reads the figures in words, the time saying what it
        # is: its line (KP_8) holds the last result, the next (KP_9) the
        # average after its caption.
        said = len(orca.spoken())
        keyboard.chord("KP_8")
        line = orca.wait_to_say("the training field's line", lambda s: s.startswith(TRAINING_CAPTION), said)
        assert heard_result(line) == (shown, average), f"flat review: {line!r} for {shown} and {average}"
        # Its current word and character, as heard. A field read by its name
        # has no words of its own to Orca 43: its "character" is the whole
        # name, which speech-dispatcher spells as one, a space as "space".
        for key in ("KP_5", "KP_2"):
            said, heard_from = len(orca.spoken()), len(orca.synthesised())
            keyboard.chord(key)
            orca.wait_to_say(f"the field's current item on {key}", lambda s: True, said)
            wait_for(lambda: len(orca.synthesised()) > heard_from, 30, f"the voice to be given the item on {key}")
            print(f"heard, {key} on the masked field's line: {orca.synthesised()[heard_from:]}")
        said = len(orca.spoken())
        keyboard.chord("KP_9")
        line = orca.wait_to_say("the average's line", lambda s: s.startswith(AVERAGE_CAPTION), said)
        assert said_speed(line[len(AVERAGE_CAPTION):].strip().rstrip(".")) == average, f"flat review: {line!r}"
        print(f"orca, flat review: {orca.spoken(said - 1)}")
        # The whole window, line by line from its top, as heard.
        # Each line heard before the next key, which would cut it short.
        lines, heard = [], []
        for keys in [("Insert", "KP_7")] + [("KP_9",)] * 12:
            said, heard_from = len(orca.spoken()), len(orca.synthesised())
            keyboard.chord(*keys)
            try:
                line = orca.wait_to_say("the next line", lambda s: True, said, 10)
            except Timeout:
                # Orca 43 says nothing past the last line.
                break
            lines.append(orca.spoken(said))
            heard.append(heard_as_said(line, heard_from))
            # Orca 48 says where it is, and stays there.
            if line.rstrip(".") in ("Низ", "Bottom"):
                break
        print(f"orca, flat review of the window: {lines}")
        print(f"heard, flat review of the window: {heard}")
        # Each masked field named once, on its line.
        for caption in (REFERENCE_CAPTION, TRAINING_CAPTION):
            named = [line for said in lines for line in said if caption in line]
            assert len(named) == 1 and named[0].count(caption) == 1, f"{caption} in flat review: {lines}"
        # After keys Orca takes for itself, the bridge may drop a key whose
        # answer came too late, or hand it another key's answer: with Home
        # lost, Right at the end moves nothing and Orca says nothing. Up to
        # 5 tries.
        for _ in range(5):
            said = len(orca.spoken())
            keyboard.chord("Home")
            keyboard.chord("Right")
            try:
                orca.wait_to_say("the character after the caret", lambda s: s in ("*", "пустое"), said, 15)
                break
            except Timeout as silent:
                # Or the field was emptied by a key Orca answered too late:
                # the caret has nowhere to go.
                length = trainer.training_length()
                print(f"orca, Home and Right again, the field holding {length}: {silent}")
                if length == 0:
                    two_typed()
        else:
            raise AssertionError("Orca said nothing after Home and Right, 5 times")
        print(f"orca, masked, where am I and Home, Right: {where_said}, {orca.spoken(said)}")
        assert "пустое" not in orca.spoken(said), orca.spoken(said)
        said = len(orca.spoken())
        keyboard.type("\r", [0])
        orca.wait_to_say("the attempt reset", lambda s: "Попытка сброшена" in s, said)

        said = len(orca.spoken())
        keyboard.type("qx", [0, 40])
        # Orca 43 says "уведомление Опечатка.", Orca 48 "Опечатка".
        orca.wait_to_say("the mistype", lambda s: "Опечатка" in s and "исправлена" not in s, said)
        reset = len(orca.spoken())
        keyboard.type("\r", [0])
        orca.wait_to_say("the attempt reset", lambda s: "Попытка сброшена" in s, reset)
        print(f"orca, a mistype and Enter: {orca.spoken(said)}")
        # Said once, in the announcement or (Orca 48) as the description.
        heard = orca.spoken(said)
        marks = [s for s in heard[:next(i for i, s in enumerate(heard) if "Попытка сброшена" in s)] if "Опечатка" in s]
        assert len(marks) == 1, f"the mistype said {len(marks)} times: {heard}"
        # Enter corrected nothing: it threw the attempt away.
        assert not any("исправлена" in s for s in orca.spoken(reset)), orca.spoken(reset)

        # Orca's own keys type nothing into either masked field: neither
        # KP_Add (say all, which reads nothing of a password) nor any key in
        # learn mode, where Orca names KP_Add's command. Backspace after them
        # tells by the length it leaves that none went in.
        def orcas_keys_type_nothing(caption):
            length = lambda: trainer.field(caption).queryText().characterCount
            before = length()
            said, heard_from = len(orca.spoken()), len(orca.synthesised())
            keyboard.chord("KP_Add")
            mark = orca.log_mark()
            keyboard.chord("Insert", "h")
            orca.wait_to_say("learn mode", lambda s: s.startswith(LEARN_MODE), said)
            if orca.version >= 48:
                # Orca 48 grabs the keyboard for learn mode only once it has
                # said so, and lets go of it only once it has said it leaves:
                # a key typed between goes past it, to the field, or is lost.
                orca.wait_logged("its grab of the keyboard", "LEARN MODE PRESENTER: Is now active", mark)
            keyboard.chord("q")
            keyboard.chord("KP_Add")
            orca.wait_to_say("KP_Add's command", lambda s: s == SAY_ALL, said, 20)
            mark = orca.log_mark()
            keyboard.chord("Escape")
            orca.wait_to_say("learn mode left", lambda s: s.startswith(LEARN_MODE_LEFT), said)
            if orca.version >= 48:
                orca.wait_logged("the keyboard let go", "LEARN MODE PRESENTER: Is now inactive", mark)
            heard = orca.spoken(said)
            # As heard, before Backspace cuts the speech short; a message the
            # next key cut short never reaches the voice, so none is awaited.
            try:
                wait_for(lambda: any(s.startswith(LEARN_MODE_LEFT) for s in orca.synthesised()[heard_from:]), 10,
                         "the voice to say learn mode left")
            except Timeout:
                pass
            heard_said = orca.synthesised()[heard_from:]
            keyboard.chord("BackSpace")
            wait_for(lambda: length() != before, 10, f"Backspace in the {caption}")
            print(f"orca, masked {caption} KP_Add, then learn mode (q, KP_Add): {heard}")
            print(f"heard, masked {caption} KP_Add, then learn mode (q, KP_Add): {heard_said}")
            assert length() == before - 1, f"Orca's keys typed {length() - before + 1} characters: {heard}"
            assert not any(s in ("*", "звезда", "плюс") or "Опечатка" in s for s in heard), heard

        said = len(orca.spoken())
        two_typed()
        # Their echoes, said before Orca's keys come.
        orca.wait_to_say("the second character", lambda s: s == "*", said + 1)
        orcas_keys_type_nothing(TRAINING_CAPTION)
        said = len(orca.spoken())
        trainer.back_tab()
        orca.wait_to_say("the reference's name", lambda s: s.startswith(REFERENCE_CAPTION), said)
        # Tabbed into, its text is selected: a key typed would replace it.
        keyboard.chord("End")
        orcas_keys_type_nothing(REFERENCE_CAPTION)
        said = len(orca.spoken())
        keyboard.chord("Tab")
        orca.wait_to_say("the training field's name", lambda s: s.startswith(TRAINING_CAPTION), said)

        # Orca+T is Orca's own: Orca says the time and takes the t. The next
        # t, 0.1 to 2 s later, begins an attempt timed from itself, not from
        # the key Orca took.
        trainer.set_reference(TAKEN_REFERENCE)
        taken = []
        # Orca does not always answer the bridge in time: up to 12 tries.
        for number, gap in enumerate((TAKEN_GAPS * 3)[:12]):
            if len(taken) == len(TAKEN_GAPS):
                break
            said = len(orca.spoken())
            keyboard.chord("Insert", "t")
            # Orca+T within half a second of the last says the date instead:
            # the attempt between is typed faster than a person types. Orca
            # takes the t all the same.
            orca.wait_to_say("the time or the date",
                             lambda s: re.fullmatch(r"\d+:\d\d(:\d\d)?|\d\d\.\d\d\.\d{4}", s), said)
            before = a11y.time_shown()
            first = keyboard.presses_sent
            # A pace of its own for each try: an equal time would show no change.
            keyboard.type(TAKEN_REFERENCE, [gap] + [25 + 3 * number] * (len(TAKEN_REFERENCE) - 1))
            expected = time_text(server_elapsed(trainer.server_presses(first, len(TAKEN_REFERENCE))))
            # Orca may answer the bridge too late, and the t goes through
            # after all: the field then holds one key too many, marked.
            let_through = len(TAKEN_REFERENCE) + 1
            wait_for(lambda: (trainer.training_length() == 0 and a11y.time_shown() not in ("", before))
                     or (trainer.training_length() == let_through and Accessible.mistyped(
                         a11y.field(TRAINING_CAPTION))), 10, f"the attempt {gap} ms after Orca+T")
            if trainer.training_length():
                keyboard.type("\r", [0])
                wait_for(lambda: trainer.training_length() == 0, 10, "Enter to empty the field")
                continue
            taken.append((gap, a11y.time_shown(), expected))
        print(f"orca, attempts after Orca+T (gap, shown, server): {taken}")
        assert taken, "Orca took no t"
        assert all(shown == expected for _, shown, expected in taken), f"a taken t lent its time: {taken}"

        # More times, at paces of their own, for the arrows to move on.
        for pace in (35, 50, 65):
            before = len(trainer.entries())
            keyboard.type(TAKEN_REFERENCE, [0] + [pace] * (len(TAKEN_REFERENCE) - 1))
            wait_for(lambda: trainer.training_length() == 0 and len(trainer.entries()) != before, 10, "a time listed")
        entries = trainer.entries()
        assert len(entries) >= 3, entries

        # The list tabbed into says its selected row in words with its
        # place, the arrows and Home each row they reach; no time text.
        said, list_heard_from = len(orca.spoken()), len(orca.synthesised())
        # Past the mask's check box.
        keyboard.chord("Tab")
        keyboard.chord("Tab")
        wait_for(lambda: trainer.focused(a11y.by_role(pyatspi.ROLE_LIST)[0]), 10, "Tab to the list")
        orca.wait_to_say("the list's name", lambda s: LIST_NAME in s, said)
        selected = ROW_SAID.search(orca.wait_to_say("the selected row", lambda s: ROW_SAID.search(s), said))
        heard = orca.spoken(said)
        print(f"orca, Tab to the list: {heard}")
        count = len(entries)
        assert selected[4] == str(count), f"{selected[0]!r} of {entries}"
        # A key that would leave the current row where it is says nothing.
        first = ("Home", 1) if selected[3] != "1" else ("Down", 2)
        for key, place in (first, ("End", count), ("Up", count - 1), ("Home", 1)):
            said_before_flush(len(orca.spoken()))
            said = len(orca.spoken())
            keyboard.chord(key)
            row = orca.wait_to_say(f"row {place} on {key}",
                                   lambda s: (found := ROW_SAID.search(s)) and found[3] == str(place), said)
            moved = said_before_flush(said)
            heard += moved
            print(f"orca, {key} in the list: {moved}")
            assert ROW_SAID.search(row)[4] == str(count), row
        assert not any(re.search(r"\d:\d", s) for s in heard), f"a time text said: {heard}"

        # Flat review reaches every row, each in words with its place: from
        # the focused row's line down to the exit button, and up again to
        # the first row.
        said = len(orca.spoken())
        keyboard.chord("KP_8")
        lines = [orca.wait_to_say("the focused row's line", lambda s: ROW_SAID.search(s), said)]
        for key, last in (("KP_9", lambda s: s.startswith("Выход")), ("KP_7", lambda s: "место 1 из" in s)):
            for _ in range(12):
                said = len(orca.spoken())
                keyboard.chord(key)
                lines.append(orca.wait_to_say(f"a line on {key}", lambda s: s.strip() and s != "левый control", said))
                if last(lines[-1]):
                    break
            else:
                raise AssertionError(f"flat review never reached its end on {key}: {lines}")
        print(f"orca, flat review: {lines}")
        print(f"heard, the list by Tab, the arrows and flat review: {heard_as_said(lines[-1], list_heard_from)}")
        places = {int(found[3]) for line in lines for found in ROW_SAID.finditer(line)}
        assert places == set(range(1, len(entries) + 1)), f"rows reached {sorted(places)} of {len(entries)}: {lines}"
        assert not any(re.search(r"\d:\d", line) for line in lines), f"a time text in flat review: {lines}"
        # Nothing the user heard named a mark of punctuation, but for Orca's own
        # words (its name for a check box's role is "кнопка-флажок").
        wait_for(lambda: any(LIST_NAME in s for s in orca.synthesised()), 30, "the voice to say the list's name")
        read_out = [s for s in orca.synthesised() if PUNCTUATION_SAID.search(re.sub(r"кнопка дефис\W*флажок", "", s))]
        assert not read_out, f"punctuation read out: {read_out}"
        return 0
    finally:
        trainer.close_and_report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
