#!/usr/bin/env python3
"""The program's promises, each written once and run on every desktop
setting users have (driver/settings.py): one promise on one setting per
run, named on the command line:

    promises.py PROMISE SESSION INPUT_METHOD READER PROGRAM [KEYBOARD [SHM_PRELOAD]]

(the keyboard: tests/wayland's virtual_keyboard for wayland, with the
preload; its fake_input_keyboard for plasma)

- exact: every attempt's time is the difference of the window system's own
  times of its first and last key, to the millisecond, shown and masked;
  where the program cannot know a key's time, the attempt is untimed, never
  mistimed;
- masked: nothing of a masked field's text leaves but its length: not
  through text queries, the X selection, the accessibility bus's events, an
  input method, the compositor's text input (on Plasma), or what Orca says;
  each way is first shown to carry the text of a shown field, so that the
  check can fail;
- announced: every completed attempt is told to a screen reader once, with
  its time and the average as the labels show them, shown and masked, a
  time already in the list too, and the focus stays in the training field;
- ends: every attempt ends, timed exactly or told untimed, never with a
  time nobody typed: one of a single key (0 ms), one typed into by a key
  held down (its repeats), one begun against another reference, and one
  whose last text came without a key (set through the accessibility
  interface, and pasted on X11);
- paused: the input method stopped in the middle of an attempt, with that
  attempt's last keys and all of the next waiting in it, and continued
  later: both attempts end, and each is timed exactly or untimed, never
  with a time from one attempt's key to the other's; shown and masked;
- composed (X11, GNOME): masked, dead keys and Compose sequences compose as
  in a shown field (us(intl) with Compose on Right Alt): a reference typed
  so reads back, unmasked, as composed, and typed again masked in the
  training field it is an attempt timed exactly from its first key to its
  last, and nothing composed reaches the bus, an input method or Orca's
  speech;
- contained: nothing leaves the process by files or sockets: typed at,
  shown and masked, and ended by its exit button, it writes no file,
  changes nothing on disk, leaves its fresh home, cache, config, data and
  runtime folders empty, and connects to nothing but its display and the
  buses it is given (strace)."""

import sys
import time

from driver import reading
from driver.reading import (REFERENCE_CAPTION, TRAINING_CAPTION, Accessible, heard_placing, heard_result,
                            parse_time_text, time_text)
from driver.settings import Desktop, OrcaElsewhere
from driver.tracing import check_findings
from driver.waiting import Timeout, wait_for
from driver.x11 import Clipboard

SKIP = 77
# Said of every untimed attempt, before its reason.
UNTIMED = "Попытка не засчитана"
IBUS_ENGINE = "typing-booster"
RESET = "Попытка сброшена"
SPEECH = "Orca's speech"
# Letters nothing else says: not the program's name, the names of roles
# (an event tells "password text"), nor Orca's words.
SECRET = "qzjvq"
# A key's release, as a key listener hears it (pyatspi.KEY_RELEASED_EVENT).
RELEASED = 1
# Gaps before each key; the totals differ, so each attempt's time is its own.
GAPS = [[20, 0, 0, 0, 0], [20, 35, 80, 5, 120], [20, 1, 300, 2, 40], [20, 60, 60, 60, 61]]


def attempt(desktop, text, gaps, late=False):
    """Types an attempt; (what the label shows, what the window system's
    key times give). Untimed, the label shows nothing. The last key goes
    once the field holds the others: the field empties only by it then.
    Late, the program is stopped for its last gap, and that key is typed
    at its start: the program reads it at the gap's end."""
    times = desktop.type(text[:-1], gaps[:-1])
    wait_for(lambda: desktop.training_length() == len(text) - 1, 30, "the attempt's first keys in the field")
    if late:
        times.append(desktop.fake_keyboard.type_late(text[-1], desktop.app.pid, gaps[-1] / 1000))
    else:
        times += desktop.type(text[-1], gaps[-1:])
    expected = time_text((times[-1] - times[0]) % 2**32)
    try:
        wait_for(lambda: desktop.training_length() == 0 and desktop.a11y.time_shown() in ("", expected), 30,
                 "the attempt to end")
    except Timeout:
        raise AssertionError(f"the attempt of {expected} left {desktop.training_length()} characters, "
                             f"shows {desktop.a11y.time_shown()!r}") from None
    return desktop.a11y.time_shown(), expected


def exact(desktop):
    desktop.set_reference(SECRET)
    results = []
    for masked in (False, True):
        desktop.mask(masked)
        for gaps in GAPS:
            results.append(("masked" if masked else "shown", *attempt(desktop, SECRET, gaps)))
    if desktop.virtual_keyboard:
        # The compositor's 32-bit clock wraps within the attempt.
        desktop.clock = 2**32 - 250
        results.append(("across the wrap", *attempt(desktop, SECRET, [0, 100, 100, 100, 100])))
    if desktop.fake_keyboard:
        # KWin stamps a key as it comes: one the program reads late, as when
        # it is busy, is timed from when it was typed all the same.
        results.append(("read late", *attempt(desktop, SECRET, [20, 30, 30, 30, 400], late=True)))
    for kind, shown, expected in results:
        print(f"{kind}: window system {expected}, shown {shown or 'untimed'}")
    wrong = [r for r in results if r[1] not in ("", r[2])]
    assert not wrong, f"attempts given a time nobody typed: {wrong}"
    timed = sum(1 for r in results if r[1])
    print(f"{timed} of {len(results)} attempts timed, each exactly")
    # Untimed is allowed only where the program cannot be sure of a key's
    # time; all untimed is the fault that lost every key's time.
    least = len(results) - 1
    # fcitx5's Qt frontend hands every key back with no time. The program
    # finds it in the window system's report of that key: the X server's,
    # or on Wayland its own keyboard's on the seat, which Qt 6.4 does not
    # hand out: there every attempt is untimed. Each key reaches that
    # keyboard before fcitx5 hands it back, so none is in doubt.
    if desktop.session == "wayland" and desktop.input_method == "fcitx5":
        if desktop.a11y.qt_version() < (6, 8):
            return
        least = len(results)
    assert timed >= least, f"only {timed} of {len(results)} attempts timed"


# The measurement: the first two keys land, the input method is
# stopped, the rest of the attempt and a whole second one are typed, and
# it is continued PAUSED_FOR seconds later. Each attempt's keys alike, so
# that each key of the first has one of the second waiting with it.
PAUSED = "kqzjv"
PAUSED_LANDED = 2
PAUSED_GAPS = ([20, 20], [50, 60, 70], [20, 31, 41, 51, 161])
PAUSED_FOR = 10
# Typed after both attempts; it occurs in neither, so a field that holds
# just this, marked as mistyped, has taken every key of both.
SENTINEL = "."


def paused(desktop):
    rounds = []
    for masked_now in (False, True):
        desktop.mask(masked_now)
        # A new reference empties the list: what it holds afterwards is this
        # round's.
        desktop.set_reference(PAUSED[::-1])
        desktop.set_reference(PAUSED)
        landed_gaps, rest_gaps, second_gaps = PAUSED_GAPS
        first = desktop.type(PAUSED[:PAUSED_LANDED], landed_gaps)
        wait_for(lambda: desktop.training_length() == PAUSED_LANDED, 30, "the keys before the stop in the field")
        with desktop.input_method_stopped():
            first += desktop.type(PAUSED[PAUSED_LANDED:], rest_gaps, landing=False)
            second = desktop.type(PAUSED, second_gaps, landing=False)
            # How long it stays stopped is what is tried.
            time.sleep(PAUSED_FOR)
            # Whether the input method had the keys: the field as it was.
            held = desktop.training_length() == PAUSED_LANDED
        desktop.type(SENTINEL, [0])
        try:
            wait_for(lambda: desktop.training_length() == 1 and Accessible.mistyped(desktop.training), 60,
                     "both attempts to end, and the sentinel alone in the field")
        except Timeout:
            raise AssertionError(f"the field holds {desktop.training_length()} characters, not the sentinel "
                                 "alone: an attempt did not end") from None
        expected = [time_text((keys[-1] - keys[0]) % 2**32) for keys in (first, second)]
        listed, shown = desktop.entries(), desktop.a11y.time_shown()
        kind = "masked" if masked_now else "shown"
        print(f"{kind}: window system {expected[0]} and {expected[1]}; listed {listed}, "
              f"the last shown {shown or 'untimed'}; {'held' if held else 'not held'} by the stopped input method")
        spanning = time_text((second[-1] - first[0]) % 2**32)
        assert all(entry in expected for entry in listed), \
            f"{kind}: listed {listed}, a time nobody typed ({spanning} spans both attempts): {expected}"
        assert shown in ("", expected[1]), f"{kind}: the second attempt shows {shown}, its keys give {expected[1]}"
        # A masked field's keys pass ibus and fcitx5 by; a shown one's wait.
        assert held or masked_now, f"{kind}: the keys landed while the input method was stopped: nothing was tried"
        rounds.append((kind, listed, shown, expected))
        desktop.type("\r", [0])
        wait_for(lambda: desktop.training_length() == 0, 10, "Enter to empty the field")
    timed = sum(len(listed) for _, listed, _, _ in rounds)
    print(f"{timed} of {2 * len(rounds)} attempts timed, each exactly")
    # Where the window system reports each key, the second attempt's keys
    # are the only ones of theirs still waiting once the first's have come.
    if desktop.session == "x11":
        untimed = [kind for kind, _, shown, _ in rounds if not shown]
        assert not untimed, f"the second attempt untimed, {', '.join(untimed)}"


def masked(desktop):
    # Each way out: its name, and what it carried since a mark.
    ways = [("text queries", lambda mark: queried(desktop))]
    if desktop.keyboard:
        ways.append(("the X selection", lambda mark: selected(desktop)))
    if desktop.listener:
        ways.append(("events on the accessibility bus",
                     lambda mark: [f"{e['name']} {e['data']}" for e in desktop.listener.events(mark["events"])]))
    if desktop.orca:
        ways.append((SPEECH, None))
    if desktop.ime:
        ways.append(("the input method", lambda mark: heard_by_input_method(desktop, mark)))
    # What the program tells KWin's text input; GNOME's shell passes what it
    # is told on to ibus, heard above.
    if desktop.kwin:
        ways.append(("the compositor's text input", lambda mark: desktop.wayland_log.told_text_input(mark["told"])))

    def mark():
        return {"events": desktop.listener.count() if desktop.listener else 0,
                "speech": len(desktop.orca.spoken()) if desktop.orca else 0,
                "ime": desktop.ime.heard() if desktop.ime else None,
                "told": len(desktop.wayland_log.told_text_input()) if desktop.kwin else 0}

    typed = SECRET[:-1]
    # The shown part counts from here: the reference typed shown is heard
    # as well (an engine that composes takes the training field's keys
    # before a screen reader hears them).
    start = mark()
    desktop.set_reference(SECRET)
    if desktop.input_method == "ibus":
        # An engine that asks for the text around the cursor as soon as it
        # runs, and composes until a space commits.
        desktop.use_engine(IBUS_ENGINE)
        typed += " "

    def typed_while(masked_now, since=None):
        since = since or mark()
        desktop.mask(masked_now)
        if desktop.orca and masked_now:
            # As a person hears it: keys typed before Orca has the field for
            # a password field are echoed as for any other.
            desktop.orca.wait_to_say("the field as a password field",
                                     lambda s: s.startswith(TRAINING_CAPTION) and "пароль" in s, since["speech"])
            since = mark()
        # Short of the reference, which would empty the field.
        desktop.type(typed, [30] * len(typed))
        wait_for(lambda: desktop.training_length() == len(typed), 10, "the keys in the field")
        carried = {name: carry(since) for name, carry in ways if name != SPEECH}
        desktop.type("\r", [30])
        wait_for(lambda: desktop.training_length() == 0, 10, "Enter to empty the field")
        if desktop.listener:
            # Events come at the bus's pace: the next part counts from once
            # the field's emptying has been heard.
            wait_for(lambda: any(e["name"] == TRAINING_CAPTION and "text-changed:delete" in e["type"]
                                 and len(e["data"]) == len(typed) for e in desktop.listener.events(since["events"])),
                     10, "the emptied field heard")
            # Keys are heard through the registry, which lags behind the
            # program's own events by several keys: the part's last key is
            # Enter's release.
            wait_for(lambda: any(e["type"] == "keystroke" and e["data"] == "Return" and e["detail1"] == RELEASED
                                 for e in desktop.listener.events(since["events"])), 10, "Enter's release heard")
        if desktop.orca:
            # Orca takes keys and events in one queue: what it says of the
            # keys comes before the reset it is told of.
            reset = desktop.orca.wait_to_say("the reset", lambda s: RESET in s, since["speech"])
            heard = desktop.orca.spoken(since["speech"])
            carried[SPEECH] = heard[:heard.index(reset)]
        return carried

    shown = typed_while(False, start)
    hidden = typed_while(True)
    for name, _ in ways:
        went = [text for text in shown[name] if any(c in str(text) for c in SECRET[:-1])]
        leaked = [text for text in hidden[name] if any(c in str(text) for c in SECRET)]
        print(f"{name}: shown, {len(went)} carrying its characters (e.g. {went[-2:]}); masked, {len(leaked)}")
        assert not leaked, f"a masked field's text left through {name}: {leaked[:5]}"
        # Orca 48 echoes no key on Wayland: there its speech carries nothing
        # typed, shown or not.
        if name == SPEECH and desktop.session == "wayland" and desktop.orca.version >= 48:
            continue
        assert went, f"{name} never carried a shown field's text, only {shown[name][-8:]}: the check proves nothing"


def queried(desktop):
    """What the fields give a client that asks: their text, name and
    description."""
    fields = [desktop.field(REFERENCE_CAPTION), desktop.field(TRAINING_CAPTION)]
    return [f"{Accessible.text_of(field)} {field.name} {field.description}" for field in fields]


def selected(desktop):
    """What the program offers as the X primary selection once the training
    field's text is selected with the keyboard."""
    desktop.keyboard.chord("Shift_L", "Home")
    wait_for(lambda: desktop.field(TRAINING_CAPTION).queryText().getNSelections() == 1, 10, "a selection")
    owner = desktop.keyboard.primary_selection_owner()
    desktop.keyboard.chord("End")
    return [desktop.keyboard.primary_text()] if owner else []


def heard_by_input_method(desktop, mark):
    """What the input method was told since the mark: each key as a key,
    and the surrounding texts."""
    keys_before, texts_before = mark["ime"]
    keys, texts = desktop.ime.heard()
    return [f"key {n} of {SECRET}" for n in range(keys - keys_before)] + texts[len(texts_before):]


def announced(desktop):
    desktop.set_reference(SECRET)
    # Where each attempt's stretch of what was told begins.
    marks = []
    for masked in (False, True):
        desktop.mask(masked)
        # The last, as the first: equal times where the keys' times are chosen.
        for gaps in (GAPS[0], GAPS[1], GAPS[0]):
            first = told_count(desktop)
            marks.append(first)
            shown, _ = attempt(desktop, SECRET, gaps)
            average = desktop.a11y.average_shown()
            # An announcement gives the time's place; the last result read
            # again with the field gives none.
            told = wait_for(lambda: next((t for t in told_since(desktop, first)
                                          if heard_placing(t) is not None or UNTIMED in t), None), 60,
                            "the result to be told")
            print(f"{'masked' if masked else 'shown'}: shows {shown or 'untimed'}, {average}; told {told!r}")
            if shown:
                assert heard_result(told) == (shown, average), f"told {told!r}, the labels show {shown}, {average}"
            else:
                assert UNTIMED in told, f"an untimed attempt was told {told!r}"
            assert desktop.focused(desktop.training), "telling the result moved the focus"
    # The reset is told after the last attempt's result, which it closes.
    marks.append(told_count(desktop))
    desktop.type(SECRET[0] + "\r", [30, 30])
    wait_for(lambda: any(RESET in t for t in told_since(desktop, marks[-1])), 30, "the reset to be told")
    for number, (begin, end) in enumerate(zip(marks, marks[1:]), start=1):
        results = [t for t in told_since(desktop, begin, end) if heard_placing(t) is not None or UNTIMED in t]
        assert len(results) == 1, f"attempt {number} told {len(results)} times: {results}"


def told_count(desktop):
    return desktop.listener.count() if desktop.listener else len(desktop.orca.spoken())


def told_since(desktop, first, end=None):
    """What a screen reader was told from then (until end): Qt 6.8's
    announcement events, or Qt 6.4's notification objects shown, or Orca's
    speech."""
    if desktop.orca:
        return desktop.orca.spoken(first)[:None if end is None else end - first]
    events = desktop.listener.events(first)[:None if end is None else end - first]
    return [m for m in map(reading.announced, events) if m is not None]


def ends(desktop):
    def ended(what):
        """Waits for the attempt to end: the field empty, and what the label
        then shows."""
        wait_for(lambda: desktop.training_length() == 0, 30, f"{what} to end")
        return desktop.a11y.time_shown()

    def timed_first(reference):
        """A plain attempt, so that the label shows a time an untimed one
        must clear; "" where the setting times nothing."""
        desktop.set_reference(reference)
        shown, expected = attempt(desktop, reference, GAPS[1])
        assert shown in ("", expected), f"typed {expected}, shown {shown}"
        return shown

    # One key is the whole attempt: it lasts no time at all. It types over
    # a mistype, selected, so that the driver sees it land.
    desktop.set_reference("k")
    for _ in range(2):
        desktop.type("x", [30])
        wait_for(lambda: desktop.training_length() == 1, 10, "the mistype")
        desktop.select_to_end()
        wait_for(lambda: desktop.training.queryText().getNSelections() == 1, 10, "the mistype selected")
        desktop.type("k", [30])
        shown = ended("a one-key attempt")
        print(f"one key: shows {shown or 'untimed'}")
        assert shown in ("", "0:000"), f"a one-key attempt shows {shown}"
    assert desktop.entries() in ([], ["0:000"]), f"one-key attempts listed {desktop.entries()}"

    # A key held down: its repeats complete attempts nobody typed.
    held = SECRET[0] * 4
    before = timed_first(held)
    if before:
        desktop.hold(held[0])
        try:
            wait_for(lambda: desktop.a11y.time_shown() == "", 30, "the held key's repeats to complete an attempt")
        finally:
            desktop.let_go(held[0])
        # Past what its repeats left, then emptied: a mistype lands after them.
        desktop.type("x\r", [30, 30])
        ended("the held key's last attempt")
        print(f"held key: {desktop.entries()} listed after {before}")
        assert desktop.entries() == [before], f"a held key listed {desktop.entries()}"

    # An attempt begun against one reference and completed against another.
    changed = SECRET[:-1] + "x"
    before = timed_first(SECRET)
    desktop.type(SECRET[:2], [30, 30])
    wait_for(lambda: desktop.training_length() == 2, 10, "the attempt's first keys")
    desktop.reference.queryEditableText().setTextContents(changed)
    wait_for(lambda: Accessible.text_of(desktop.reference) == changed, 10, "the reference changed")
    desktop.type(changed[2:], [30] * (len(changed) - 2))
    shown = ended("the attempt at the changed reference")
    print(f"reference changed mid-attempt: shows {shown or 'untimed'}, listed {desktop.entries()}")
    assert shown == "" and desktop.entries() == [], f"an attempt begun at {SECRET} shows {shown!r}"

    # Its last text without a key: no key is left to complete it.
    ways = [("set through the accessibility interface",
             lambda rest: desktop.training.queryEditableText().insertText(2, rest, len(rest)))]
    if desktop.keyboard:
        clipboard = Clipboard(desktop.display)
        desktop.closing(clipboard.close)

        def paste(rest):
            clipboard.set(rest)
            desktop.keyboard.chord("Control_L", "v")
        ways.append(("pasted", paste))
    for way, put in ways:
        before = timed_first(SECRET)
        desktop.type(SECRET[:2], [30, 30])
        wait_for(lambda: desktop.training_length() == 2, 10, "the attempt's first keys")
        listed = desktop.entries()
        put(SECRET[2:])
        shown = ended(f"the attempt whose rest was {way}")
        print(f"the rest {way}: shows {shown or 'untimed'}, listed {desktop.entries()} after {before or 'untimed'}")
        assert shown == "" and desktop.entries() == listed, \
            f"the rest {way} shows {shown!r}, listed {desktop.entries()}"
# Typed on us(intl) with Compose on Right Alt: a dead key, and a Compose
# sequence (Multi_key o c: "©").
COMPOSED = "xé©k"
COMPOSED_KEYS = ["x", "dead_acute", "e", "Multi_key", "o", "c", "k"]
# Gaps before each key: each attempt's total its own.
COMPOSED_GAPS = [[20, 40, 40, 40, 40, 40, 40], [20, 15, 90, 30, 5, 60, 110], [20, 60, 20, 70, 10, 80, 30]]


def composed(desktop):
    desktop.use_layout("us(intl)", "compose:ralt")
    desktop.mask(True)
    # Read back unmasked: its length would not tell it from "xek".
    desktop.set_reference(COMPOSED, COMPOSED_KEYS)
    events = desktop.listener.count() if desktop.listener else 0
    speech = len(desktop.orca.spoken()) if desktop.orca else 0
    ime = desktop.ime.heard()[0] if desktop.ime else 0
    results = []
    for gaps in COMPOSED_GAPS:
        before = len(desktop.entries())
        times = desktop.press_keys(COMPOSED_KEYS, gaps)
        elapsed = (times[-1] - times[0]) % 2**32
        try:
            wait_for(lambda: desktop.training_length() == 0 and len(desktop.entries()) == before + 1, 30,
                     "the composed attempt in the list")
        except Timeout:
            raise AssertionError(f"the masked composed attempt left {desktop.training_length()} characters, "
                                 f"{len(desktop.entries())} entries") from None
        shown = desktop.a11y.time_shown()
        print(f"masked {COMPOSED!r} by {COMPOSED_KEYS}: window system {time_text(elapsed)}, shown {shown}")
        results.append((shown, elapsed))
    wrong = [r for r in results if parse_time_text(r[0]) != r[1]]
    assert not wrong, f"composed attempts given a time nobody typed: {wrong}"
    if desktop.listener:
        heard = [e["data"] for e in desktop.listener.events(events) if e["type"].startswith("object:text-changed")]
        leaked = [data for data in heard if any(c in data for c in COMPOSED + "oce")]
        assert not leaked, f"a masked composed text on the bus: {leaked[:5]}"
        assert heard, "no event of the masked field heard"
    if desktop.ime:
        keys = desktop.ime.heard()[0] - ime
        assert not keys, f"{keys} keys of the masked field reached the input method"
    if desktop.orca:
        leaked = [said for said in desktop.orca.spoken(speech) if any(c in said for c in "é©")]
        assert not leaked, f"Orca said a masked composed character: {leaked[:5]}"


def contained(desktop):
    check_findings()
    desktop.set_reference(SECRET)
    for masked in (False, True):
        desktop.mask(masked)
        attempt(desktop, SECRET, GAPS[1])
    display, buses = desktop.display_socket(), desktop.bus_sockets()
    desktop.exit()
    problems = desktop.trace.problems(display, buses, desktop.input_method_folders())
    for problem in problems:
        print(problem)
    assert not problems, f"{len(problems)} ways out of the process"


PROMISES = {"exact": exact, "masked": masked, "announced": announced, "ends": ends, "paused": paused,
            "composed": composed, "contained": contained}


def main(promise, session, input_method, reader, program, *wayland_tools):
    try:
        # What a key listener is told is one of the ways out a masked field
        # must not have. Only that promise has one: on Debian 13 the bench's
        # listening row once lost a reference's keys while one listened.
        desktop = Desktop(program, session, input_method, reader, traced=promise == "contained",
                          hears_keys=promise == "masked", wayland_tools=wayland_tools or None)
    except OrcaElsewhere:
        print("skipped: another Orca runs for this user, and Orca refuses to start a second")
        return SKIP
    with desktop:
        print(f"{promise} on {desktop.name()}")
        PROMISES[promise](desktop)
        desktop.exit()
    print(f"{promise}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
