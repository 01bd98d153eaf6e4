#!/usr/bin/env python3
"""Benchmarks of the real program in Xvfb, each against what it must match.

  bench.py timing   shown times against the X server's own key timestamps,
                    on an idle machine, with every core kept busy, with
                    a screen reader's listeners on the accessibility bus,
                    with Orca speaking and taking keys, through fcitx5
                    (also stopped mid-attempt), and in auto-typed bursts
  bench.py startup  start-up time and resident memory against a bare Qt
                    window with one line edit, runs interleaved
  bench.py flood    10,000 queued key presses in the training field against
                    the same flood into the bare window's line edit
  bench.py limit    start-up, memory, instructions per attempt, CPU per
                    key, the completing key to its time shown, and the
                    memory that many attempts leave, against the
                    same-content window (the trainer's window with nothing
                    behind it), as ratios; X11, and Wayland unless
                    --wayland-keyboard is empty
  bench.py smoke    timing, startup and flood for a few iterations, and
                    limit's rows that need no valgrind (for CTest)

Each prints a small table and exits non-zero only when it could not run.
Run it inside a D-Bus session of its own (tests/e2e/with-session) for the
accessibility bus.
"""

import argparse
import os
import random
import re
import select
import statistics
import string
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import pyatspi  # noqa: E402
from Xlib import X, display  # noqa: E402

from driver.processes import another_orca  # noqa: E402
from driver.reading import TRAINING_CAPTION, Accessible, ScreenReaderListener, parse_time_text  # noqa: E402
from driver.settings import Desktop  # noqa: E402
from driver.waiting import wait_for  # noqa: E402
from limit import cpu_per_key, latency_figures, limit, many_attempts_figures, painted, paired_row  # noqa: E402
from driver.x11 import Keyboard, Xvfb, server_elapsed  # noqa: E402

BARE_TITLE = "bare-window"
# Characters that need no modifier on the default keymap.
ALPHABET = string.ascii_lowercase + string.digits
# Gaps between keys, in ms, from none to a slow typist's pause.
GAPS = [0, 0, 1, 2, 5, 10, 17, 33, 60, 120, 250, 400]


class Load:
    """Keeps every core busy until closed."""

    def __init__(self):
        self.workers = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                        for _ in range(os.cpu_count() or 1)]

    def close(self):
        for worker in self.workers:
            worker.kill()
        for worker in self.workers:
            worker.wait()


# Each row of the timing table: its name, and its mode.
TIMING_ROWS = (
    ("idle", "idle"),
    ("all cores busy", "loaded"),
    ("screen reader listening", "listening"),
    ("Orca speaking", "orca"),
    ("Orca taking Orca+T; t 0.1 to 2 s after Orca says the time", "orca-taking"),
    ("fcitx5, shown", "fcitx"),
    ("fcitx5, masked", "fcitx-masked"),
    ("fcitx5 stopped mid-attempt, 0.1 to 10 s, with the next attempt typed", "fcitx-stopped"),
    ("the last keys by a key held down, the server's repeats", "held"),
    ("auto-type bursts of 100 to 1,000 keys, a key listener", "bursts"),
)
# The gaps after a key the screen reader took, before the same key again.
TAKEN_GAPS = [100, 300, 660, 1260, 2000]
BURST_LENGTHS = [100, 250, 500, 1000]
# How long fcitx5 stays stopped with keys of two attempts in it.
STOPPED_FOR = [0.1, 0.5, 2, 10]
# Typed after each attempt; it occurs in none, so a field that holds just
# this, marked as mistyped, has handled every key of the attempt.
SENTINEL = "."


def timing_run(program, attempts, mode, seed):
    """For each attempt, the shown time's error in ms, or None where the
    program showed no time (untimed)."""
    input_method = "fcitx5" if mode.startswith("fcitx") else "none"
    # Events only in "listening": see tests/e2e/CMakeLists.txt. Orca takes
    # every key before the program does.
    reader = "listener" if mode in ("listening", "bursts") else "orca" if mode.startswith("orca") else "none"
    trainer = Desktop(program, "x11", input_method, reader, listener_keys=mode == "bursts")
    listener, orca = trainer.listener, trainer.orca
    load = Load() if mode == "loaded" else None
    rng = random.Random(seed)
    outcomes = []
    try:
        if listener:
            # Measure only once the program knows it is listened to.
            trainer.keyboard.type("\t", [0])
            wait_for(lambda: listener.count() > 0, 30, "the listener to hear the program")
        if mode == "fcitx-masked":
            trainer.mask()
        if mode == "bursts":
            attempts = max(2, attempts // 10)
        if mode == "fcitx-stopped":
            # Two attempts each time round.
            attempts = max(1, attempts // 2)
        previous = ""
        for number in range(attempts):
            length = (BURST_LENGTHS[number % len(BURST_LENGTHS)] if mode == "bursts"
                      else 3 + number % 30 if mode == "held" else 2 + number % 31)
            reference = previous
            while reference == previous:
                reference = "".join(rng.choice(ALPHABET) for _ in range(length))
                if mode == "orca-taking":
                    reference = "t" + reference[1:]
                if mode == "held":
                    # Its last two letters by one key held down.
                    reference = reference[:-1] + reference[-2]
            previous = reference
            trainer.set_reference(reference)  # a new reference empties the list

            gaps = [0] * length if mode == "bursts" else [0] + [rng.choice(GAPS) for _ in range(length - 1)]
            if mode == "fcitx-stopped":
                outcomes += stopped_attempts(trainer, reference, gaps, rng)
                continue
            if mode == "held":
                outcomes.append(held_attempt(trainer, reference, gaps))
                continue
            if mode == "orca-taking":
                said = len(orca.spoken())
                trainer.keyboard.chord("Insert", "t")
                # Within half a second of the last, Orca says the date.
                orca.wait_to_say("the time or the date",
                                 lambda s: re.fullmatch(r"\d+:\d\d(:\d\d)?|\d\d\.\d\d\.\d{4}", s), first=said)
                # Orca answered the bridge too late: the key was let through.
                if trainer.training_length():
                    trainer.keyboard.type("\b", [0])
                    wait_for(lambda: trainer.training_length() == 0, 10, "the key Orca let through removed")
                gaps[0] = rng.choice(TAKEN_GAPS)
            first = trainer.keyboard.presses_sent
            trainer.keyboard.type(reference, gaps)
            presses = trainer.server_presses(first, length)
            wanted = [trainer.keyboard.keycode(c) for c in reference]
            assert [code for code, _ in presses] == wanted, "the recorder saw other keys"
            expected = server_elapsed(presses)
            trainer.keyboard.type(SENTINEL, [0])
            # The sentinel alone, and wrong: not the attempt's first key. Or,
            # where Orca's t was let through later still, that t, the attempt
            # and the sentinel: not an attempt to count.
            let_through = length + 2 if mode == "orca-taking" else None
            handled = f"attempt {number + 1} to be handled"
            wait_for(lambda: trainer.training_length() in (1, let_through)
                     and Accessible.mistyped(trainer.a11y.field(TRAINING_CAPTION)), 60, handled)
            if trainer.training_length() == 1:
                shown = trainer.a11y.time_shown()
                outcomes.append(parse_time_text(shown) - expected if shown else None)
            trainer.keyboard.type("\r", [0])
            wait_for(lambda: trainer.training_length() == 0, 10, "Enter to empty the field")
    finally:
        if load:
            load.close()
        trainer.close()
    return outcomes


def held_attempt(trainer, reference, gaps):
    """Types the reference but its last two letters, alike, then holds their
    key down: its press types the first, and the server's first repeat
    completes the attempt. The error in ms against the time to the held
    key's own press, or None for an untimed attempt, as timing_run's: no
    person typed the completing key, so any time shown is wrong."""
    keyboard, typed = trainer.keyboard, len(reference) - 2
    first = keyboard.presses_sent
    keyboard.type(reference[:typed], gaps[:typed])
    wait_for(lambda: trainer.training_length() == typed, 30, "the keys before the held one in the field")
    trainer.hold(reference[-1])
    try:
        # Emptied by the completion, then typed into by the next repeats.
        wait_for(lambda: trainer.training_length() < typed, 30, "the held key's repeat to complete the attempt")
    finally:
        trainer.let_go(reference[-1])
    presses = trainer.server_presses(first, typed + 1)
    shown = trainer.a11y.time_shown()
    keyboard.type("\r", [0])
    wait_for(lambda: trainer.training_length() == 0, 10, "Enter to empty the field")
    return parse_time_text(shown) - server_elapsed(presses) if shown else None


def stopped_attempts(trainer, reference, gaps, rng):
    """Types the reference's first keys, each landing, stops fcitx5, types
    the rest of it and the whole reference again, and continues fcitx5
    after one of STOPPED_FOR: the two attempts' errors in ms, or None for
    an untimed one, as timing_run's. Each key of the first attempt typed
    while fcitx5 is stopped has an alike key of the second waiting with
    it."""
    keyboard, length = trainer.keyboard, len(reference)
    landed = rng.randint(1, length - 1)
    first = keyboard.presses_sent
    keyboard.type(reference[:landed], gaps[:landed])
    wait_for(lambda: trainer.training_length() == landed, 30, "the keys before the stop in the field")
    with trainer.input_method_stopped():
        keyboard.type(reference[landed:], gaps[landed:])
        one = server_elapsed(trainer.server_presses(first, length))
        # Two times the list can tell apart: the second's keys go at the
        # X server's own pace, to a millisecond or so.
        again = [0] + [rng.choice(GAPS) for _ in range(length - 1)]
        if abs(sum(again) - one) <= 10:
            again[-1] += 25
        second = keyboard.presses_sent
        keyboard.type(reference, again)
        other = server_elapsed(trainer.server_presses(second, length))
        time.sleep(rng.choice(STOPPED_FOR))
    keyboard.type(SENTINEL, [0])
    wait_for(lambda: trainer.training_length() == 1 and Accessible.mistyped(trainer.a11y.field(TRAINING_CAPTION)),
             60, "both attempts to be handled")
    listed = [parse_time_text(entry) for entry in trainer.entries()]
    shown = trainer.a11y.time_shown()
    trainer.keyboard.type("\r", [0])
    wait_for(lambda: trainer.training_length() == 0, 10, "Enter to empty the field")
    # The second attempt's time is the one shown; the list holds the first's
    # as well where it was timed, and any time listed that neither attempt
    # typed is wrong (the first's key to the second's, say).
    outcomes = [None, parse_time_text(shown) - other if shown else None]
    wrong = [time for time in listed if time not in (one, other)]
    if one in listed:
        outcomes[0] = 0
    elif wrong:
        outcomes[0] = wrong[0] - one
    return outcomes


def timing(args, rows=TIMING_ROWS):
    # Each row as soon as it is measured.
    print("| setting | attempts | exact | untimed | wrong | exact % | max error, ms |")
    print("|---|---|---|---|---|---|---|", flush=True)
    for name, mode in rows:
        if args.only and args.only != mode:
            continue
        if mode.startswith("orca") and another_orca():
            print(f"| {name} | skipped: another Orca runs for this user | | | | | |", flush=True)
            continue
        outcomes = timing_run(args.program, args.attempts, mode, args.seed)
        errors = [abs(e) for e in outcomes if e is not None]
        exact = errors.count(0)
        print(f"| {name} | {len(outcomes)} | {exact} | {outcomes.count(None)} | {len(errors) - exact} | "
              f"{100 * exact / len(outcomes):.1f} | {max(errors, default=0)} |", flush=True)


def program_env(display_name, accessible):
    """The environment a Qt program starts in on the display, reachable over
    AT-SPI or not."""
    env = dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb")
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    if accessible:
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return env


def start_once(path, watcher, xvfb):
    """Seconds from process start to map and to first paint, and RSS in KiB."""
    start = time.monotonic()
    process = subprocess.Popen([path], env=program_env(xvfb.name, False),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped = None
        deadline = start + 30
        while mapped is None:
            if not watcher.pending_events():
                select.select([watcher], [], [], max(0.0, deadline - time.monotonic()))
                if time.monotonic() > deadline:
                    raise RuntimeError(f"{path} did not map a window")
                continue
            event = watcher.next_event()
            if event.type == X.MapNotify:
                mapped = event.window
        map_time = time.monotonic() - start
        wait_for(lambda: painted(mapped), 30, "the first paint")
        paint_time = time.monotonic() - start
        with open(f"/proc/{process.pid}/status") as status:
            rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
        return map_time, paint_time, rss
    finally:
        process.kill()
        process.wait()


def startup(args):
    xvfb = Xvfb()
    watcher = display.Display(xvfb.name)
    watcher.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    watcher.sync()
    samples = {"ours": [], "bare": []}
    try:
        # Interleaved, so that noise on the machine hits both alike.
        for _ in range(args.runs):
            for name, path in (("ours", args.program), ("bare", args.bare)):
                samples[name].append(start_once(path, watcher, xvfb))
    finally:
        xvfb.close()

    def summary(values):
        return statistics.median(values), min(values), max(values)

    print("| measure | ours: median (min–max) | bare: median (min–max) | ratio of medians |")
    print("|---|---|---|---|")
    for index, label, scale, unit in ((0, "start to map", 1000, "ms"), (1, "start to captions shown", 1000, "ms"),
                                      (2, "resident memory", 1 / 1024, "MiB")):
        ours = summary([s[index] * scale for s in samples["ours"]])
        bare = summary([s[index] * scale for s in samples["bare"]])
        print(f"| {label} | {ours[0]:.1f} ({ours[1]:.1f}–{ours[2]:.1f}) {unit} "
              f"| {bare[0]:.1f} ({bare[1]:.1f}–{bare[2]:.1f}) {unit} | {ours[0] / bare[0]:.2f} |")
    print(f"\n{args.runs} runs of each, interleaved.")


def flood_ours(program, keys, length):
    trainer = Desktop(program, "x11")
    try:
        reference = (ALPHABET * (length // len(ALPHABET) + 1))[:length]
        trainer.set_reference(reference)
        attempts = keys // length
        first = trainer.keyboard.presses_sent
        start = time.monotonic()
        trainer.keyboard.type(reference * attempts + SENTINEL, [0] * (attempts * length + 1))
        wait_for(lambda: Accessible.text_of(trainer.training) == SENTINEL, 120, "the flood to be handled")
        elapsed = time.monotonic() - start

        # The sentinel alone in the field means every attempt completed: one
        # lost key would leave a candidate that never matches again.
        last = trainer.server_presses(first + (attempts - 1) * length, length)
        expected = server_elapsed(last)
        shown = trainer.a11y.time_shown()
        assert shown == "" or parse_time_text(shown) == expected, \
            f"last attempt shows {shown}, its keys are {expected} ms apart"
        return elapsed, attempts, "exact" if shown else "untimed"
    finally:
        trainer.close()


def flood_bare(bare, keys, length):
    xvfb = Xvfb()
    keyboard = Keyboard(xvfb.name)
    app = subprocess.Popen([bare], env=program_env(xvfb.name, True),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wait_for(lambda: keyboard.window_named(BARE_TITLE), 30, "the bare window")
        a11y = Accessible(os.path.basename(bare))
        edit = wait_for(lambda: (a11y.by_role(pyatspi.ROLE_TEXT) or [None])[0], 30, "the line edit")
        keyboard.focus(window)
        wait_for(lambda: edit.getState().contains(pyatspi.STATE_FOCUSED), 10, "the line edit's focus")
        reference = (ALPHABET * (length // len(ALPHABET) + 1))[:length]
        start = time.monotonic()
        # Selecting all before each run of keys keeps the text as short as
        # the trainer's field, which empties at every completion.
        for _ in range(keys // length):
            keyboard.chord("Control_L", "a")
            keyboard.type(reference, [0] * length)
        keyboard.chord("Control_L", "a")
        keyboard.type(SENTINEL, [0])
        wait_for(lambda: Accessible.text_of(edit) == SENTINEL, 120, "the flood to be handled")
        return time.monotonic() - start
    finally:
        app.kill()
        app.wait()
        xvfb.close()


def flood(args):
    print("| flood | keys | ours, s | bare, s | ratio | last attempt |")
    print("|---|---|---|---|---|---|", flush=True)
    # Also with a listener that takes every key first, as a screen reader
    # does: the bridge then holds each key back for it.
    for listening in (False, True):
        rows = []
        for _ in range(args.runs):
            listener = ScreenReaderListener(keys=True) if listening else None
            try:
                ours, attempts, last = flood_ours(args.program, args.keys, args.length)
                bare = flood_bare(args.bare, args.keys, args.length)
            finally:
                if listener:
                    listener.close()
            rows.append((ours, bare, last))
        ours = statistics.median(r[0] for r in rows)
        bare = statistics.median(r[1] for r in rows)
        lasts = ", ".join(sorted({r[2] for r in rows}))
        print(f"| {attempts} attempts of {args.length} characters{', a key listener' if listening else ''} "
              f"| {attempts * args.length} | {ours:.3f} | {bare:.3f} | {ours / bare:.2f} | {lasts} |", flush=True)
    print(f"\nMedian of {args.runs} runs; every attempt completed and no key was lost; the last attempt's time "
          "exact or, where the program could not know its keys' times, untimed, never wrong.")


def smoke(args):
    args.attempts, args.only, args.seed = 3, "", 1
    # Not the bursts: a listener that takes every key and falls behind the
    # bridge's 100 ms on a busy machine makes Qt lose keys now and then, so
    # that row is for a quiet machine (as test_screen_reader.py's "keys").
    timing(args, [row for row in TIMING_ROWS if row[1] != "bursts"])
    args.runs = 2
    startup(args)
    args.runs, args.keys, args.length = 1, 200, 20
    flood(args)
    # The limit's rows that need no valgrind.
    programs = {"ours": args.program, "same": args.same}
    latency_figures(programs, 1, 3)
    paired_row("CPU per key press and release, keys at once, accessibility off",
               *cpu_per_key(programs, False, 1, 54, 0))
    many_attempts_figures(programs, (("at auto-type speed", 20, 0), ("50 ms apart", 3, 50)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "app", "password-typing-trainer"))
    parser.add_argument("--bare", default=os.path.join(HERE, "..", "build", "bench", "bare-window"))
    parser.add_argument("--same", default=os.path.join(HERE, "..", "build", "bench", "same-content-window"))
    commands = parser.add_subparsers(dest="command", required=True)
    timing_parser = commands.add_parser("timing")
    timing_parser.add_argument("--attempts", type=int, default=200)
    timing_parser.add_argument("--only", choices=[mode for _, mode in TIMING_ROWS], default="")
    timing_parser.add_argument("--seed", type=int, default=2026)
    startup_parser = commands.add_parser("startup")
    startup_parser.add_argument("--runs", type=int, default=20)
    flood_parser = commands.add_parser("flood")
    flood_parser.add_argument("--keys", type=int, default=10000)
    flood_parser.add_argument("--length", type=int, default=100)
    flood_parser.add_argument("--runs", type=int, default=3)
    limit_parser = commands.add_parser("limit")
    limit_parser.add_argument("--runs", type=int, default=20)
    limit_parser.add_argument("--instruction-runs", type=int, default=3)
    limit_parser.add_argument("--attempts", type=int, default=100)
    limit_parser.add_argument("--keys", type=int, default=4000)
    limit_parser.add_argument("--paced-keys", type=int, default=450)
    # Each attempt on Wayland waits for the program to take it (see WaylandWindow).
    limit_parser.add_argument("--wayland-keys", type=int, default=1000)
    limit_parser.add_argument("--trials", type=int, default=50)
    limit_parser.add_argument("--many", type=int, default=10_000)
    limit_parser.add_argument("--typist", type=int, default=1_000)
    limit_parser.add_argument("--typist-gap", type=int, default=50)
    wayland = os.path.join(HERE, "..", "build", "tests", "wayland")
    limit_parser.add_argument("--wayland-keyboard", default=os.path.join(wayland, "virtual_keyboard"),
                              help="the end-to-end tests' virtual keyboard; empty for X11 alone")
    limit_parser.add_argument("--shm-preload", default=os.path.join(wayland, "libshm_in_memory.so"))
    commands.add_parser("smoke")
    args = parser.parse_args()
    try:
        {"timing": timing, "startup": startup, "flood": flood, "limit": limit, "smoke": smoke}[args.command](args)
    except Exception as error:  # could not run: say why, exit non-zero
        print(f"bench {args.command}: could not run: {error}", file=sys.stderr)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main())
