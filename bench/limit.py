"""The program against its limit: the same-content window (same/main.cpp),
the trainer's window with nothing behind it. Each figure is a ratio, ours
over the same-content window's, from runs interleaved so that noise on the
machine hits both alike. Run through bench.py limit."""

import contextlib
import os
import glob
import select
import shutil
import statistics
import subprocess
import tempfile
import time

from Xlib import X, display
from Xlib.ext import damage, xtest

from driver.reading import ScreenReaderListener
from driver.waiting import wait_for
from driver.wayland import Sway, VirtualKeyboard
from driver.x11 import Keyboard, Xvfb

# Characters that need no modifier, the reference of every attempt.
REFERENCE = "qzjvx7k2"
SETTINGS = (("accessibility off", False, False), ("a screen reader's listener", True, True))
# Where both windows show an attempt's time, at 96 dpi: from the time
# label's left edge to the list's.
TIME_AREA = (346, 53, 448 - 346, 16)


def painted(window):
    """True once the window shows more than a blank fill."""
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    return len({bytes(data[i:i + 4]) for i in range(0, len(data), 4 * 7)}) > 2


def cpu_ns(pid):
    """Time on a CPU so far, in nanoseconds, over all the process's threads:
    the scheduler's own count, where /proc/PID/stat counts in 10 ms ticks."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as file:
                total += int(file.read().split()[0])
        except FileNotFoundError:  # a thread that has ended
            pass
    return total


def environment(accessible, **session):
    """Both windows' environment: a Russian session, accessibility always
    on or left to the desktop."""
    env = dict(os.environ, LANG="ru_RU.UTF-8", LANGUAGE="ru", **session)
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    if accessible:
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return env


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


class Window:
    """One of the two programs in an Xvfb of its own, until its first paint;
    under callgrind if asked."""

    def __init__(self, name, path, accessible, callgrind=False):
        self._prepare(name)
        self.xvfb = Xvfb()
        env = environment(accessible, DISPLAY=self.xvfb.name, QT_QPA_PLATFORM="xcb")
        command = self._command(path, callgrind)
        watcher = display.Display(self.xvfb.name)
        watcher.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        watcher.sync()
        self.keyboard = Keyboard(self.xvfb.name)
        started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            mapped = wait_for(lambda: self._mapped(watcher), 120, f"{name} to map its window")
            wait_for(lambda: painted(mapped), 120, f"{name}'s first paint")
            self.to_paint = time.monotonic() - started
            self.window = mapped
            self.keyboard.focus(mapped.id)
        except BaseException:
            self.close()
            raise
        finally:
            watcher.close()

    def _prepare(self, name):
        self.name = name
        self._folder = tempfile.mkdtemp()
        self.profile = os.path.join(self._folder, "callgrind.out")
        self.process = None

    def _command(self, path, callgrind):
        if callgrind:
            return ["valgrind", "--tool=callgrind", f"--callgrind-out-file={self.profile}", path]
        return [path]

    @staticmethod
    def _mapped(watcher):
        while watcher.pending_events():
            event = watcher.next_event()
            if event.type == X.MapNotify:
                return event.window
        return None

    def instructions(self, zero=False):
        """Instructions so far (callgrind), or since the last zero."""
        for old in glob.glob(self.profile + ".*"):
            os.remove(old)
        subprocess.run(["callgrind_control", "-d", str(self.process.pid)], capture_output=True, check=True)
        total = None
        for path in glob.glob(self.profile + ".*"):
            with open(path) as file:
                for line in file:
                    if line.startswith(("summary:", "totals:")):
                        total = int(line.split()[1])
        if zero:
            subprocess.run(["callgrind_control", "-z", str(self.process.pid)], capture_output=True, check=True)
        return total

    def warm_up(self):
        """At rest first, then the reference and Tab. Qt's compose input
        context reads its table at the first key press it is asked about
        (xkb_compose_table_new_from_locale, some 18 M instructions, once);
        keys sent before the window has come to rest with its focus passed
        it by now and then, and the load fell into a counted round (in 1 of
        3 runs of 20 attempts, alike in both windows)."""
        self.idle()
        self.keyboard.type(REFERENCE + "\t", [0] * (len(REFERENCE) + 1))

    def type_attempts(self, count, gap_ms=0):
        """count attempts, each a select-all and the reference, gap_ms
        between its keys, which both windows take as completed, show and
        empty the field for; then a select-all and a full stop: the same
        keys to both."""
        for _ in range(count):
            self.type_attempt(gap_ms)
        self.keyboard.chord("Control_L", "a")
        self.keyboard.type(".", [0])

    def type_attempt(self, gap_ms):
        self.keyboard.chord("Control_L", "a")
        self.keyboard.type(REFERENCE, [gap_ms] * len(REFERENCE))

    def idle(self, settle=0.5, timeout=600):
        """Waits until the process has been at rest for settle seconds: on a
        CPU for under 5 % of them, which the caret's blinking stays within
        (even under callgrind) and a queue of keys does not."""
        deadline = time.monotonic() + timeout
        last, since = cpu_ns(self.process.pid), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now, at = cpu_ns(self.process.pid), time.monotonic()
            if now - last > 0.05 * (at - since) * 1e9:
                last, since = now, at
            elif at - since >= settle:
                return
        raise RuntimeError(f"{self.name} did not come to rest")

    def close(self):
        if self.process:
            if self.process.poll() is None:
                self.process.kill()
            self.process.wait()
        self._close_session()
        shutil.rmtree(self._folder, ignore_errors=True)

    def _close_session(self):
        self.xvfb.close()


class WaylandKeys:
    """The X11 keyboard's chord and type on a virtual keyboard, whose keys
    carry the times given them and go at once: a gap is only in the keys'
    times."""

    CONTROL = 4

    def __init__(self, keyboard):
        self._keyboard = keyboard
        self._now = 1000

    def _next(self, gap_ms):
        # Each key takes two milliseconds: its press, and its release.
        self._now += max(gap_ms, 0) + 2
        return self._now

    def chord(self, *names):
        assert names == ("Control_L", "a"), names
        self._keyboard.hold(self.CONTROL)
        self._keyboard.key(VirtualKeyboard.CODES["a"], self._next(0))
        self._keyboard.hold(0)

    def type(self, text, gaps_ms):
        self._keyboard.type(text, [self._next(gap) for gap in gaps_ms])


class WaylandWindow(Window):
    """One of the two programs on a headless sway of its own, natively,
    until sway shows its window, which it does at the window's first
    frame; under callgrind if asked. tools: (virtual keyboard program,
    shared memory preload), as the end-to-end tests have them."""

    def __init__(self, name, path, accessible, callgrind=False, tools=None):
        keyboard_program, shm_preload = tools
        self._prepare(name)
        self.sway = Sway(shm_preload)
        self.virtual = None
        try:
            env = environment(accessible, WAYLAND_DISPLAY=self.sway.socket, QT_QPA_PLATFORM="wayland")
            env.pop("DISPLAY", None)
            # Until sway has a keyboard, the program has none to bind.
            self.virtual = VirtualKeyboard(keyboard_program, env)
            self.keyboard = WaylandKeys(self.virtual)
            command = self._command(path, callgrind)
            started = time.monotonic()
            self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(self.sway.windows, 120, f"{name}'s first frame")
            self.to_paint = time.monotonic() - started
        except BaseException:
            self.close()
            raise

    def type_attempt(self, gap_ms):
        """As on X11, then at rest: the virtual keyboard's keys go at once,
        and sway cuts off a client that falls further behind than its
        buffer holds (the program ended with status 1 under callgrind after
        some 150 attempts typed in one go)."""
        super().type_attempt(gap_ms)
        self.idle(settle=0.05)

    def _close_session(self):
        if self.virtual:
            self.virtual.close()
        self.sway.close()


def interleaved(programs, rounds, measure):
    """{name: [measure(name, path) for each round]}, ours, same, ours, same…"""
    samples = {name: [] for name in programs}
    for _ in range(rounds):
        for name, path in programs.items():
            samples[name].append(measure(name, path))
    return samples


def ratio_row(label, samples, unit, scale=1.0, digits=1):
    ours = statistics.median(samples["ours"]) * scale
    same = statistics.median(samples["same"]) * scale
    print(f"| {label} | {ours:.{digits}f} {unit} | {same:.{digits}f} {unit} | {ours / same:.3f} × |", flush=True)


@contextlib.contextmanager
def listening(on):
    """A screen reader's listener for the program's events, while on."""
    listener = ScreenReaderListener(keys=False) if on else None
    try:
        yield
    finally:
        if listener:
            listener.close()


def in_window(accessible, body, callgrind=False, opener=Window):
    """A measure(name, path) for interleaved(): body(window) on a window of
    its own, opened by opener(name, path, accessible, callgrind)."""
    def measure(name, path):
        window = opener(name, path, accessible, callgrind)
        try:
            return body(window)
        finally:
            window.close()

    return measure


def start_figures(programs, rounds, opener=Window, where=""):
    for setting, accessible, on in SETTINGS:
        with listening(on):
            samples = interleaved(programs, rounds, in_window(
                accessible, lambda window: (window.to_paint, resident_kib(window.process.pid)), opener=opener))
        setting += where
        ratio_row(f"start to first paint, {setting}", {n: [s[0] for s in v] for n, v in samples.items()}, "ms", 1000)
        ratio_row(f"resident memory at first paint, {setting}", {n: [s[1] for s in v] for n, v in samples.items()},
                  "MiB", 1 / 1024, 2)


def start_instructions(programs, rounds, opener=Window, where=""):
    samples = interleaved(programs, rounds,
                          in_window(False, lambda window: window.instructions(), callgrind=True, opener=opener))
    ratio_row(f"instructions to first paint{where}", samples, "M", 1e-6, 2)


# A fast typist's pace, for the CPU per key.
PACED_GAP_MS = 10


def attempt_figures(programs, rounds, instruction_rounds, attempts, keys_per_run, opener=Window, where="",
                    paced_keys=0):
    """Instructions per attempt (callgrind, instruction_rounds runs: one moves
    by a few per cent with how the keys fall into batches) and CPU per key
    (cpu_per_key, rounds pairs of windows, keys_per_run keys to each), with
    and without a listener; each run ends once the program has come to
    rest. The keys go at once, and, if paced_keys, that many PACED_GAP_MS
    apart as well: at once, the cost of a key depends on how the threads
    take them in batches (a main thread that catches up sooner sleeps, and
    is woken, more often), at a pace each key goes through on its own."""
    def per_attempt(window):
        window.warm_up()
        window.type_attempts(attempts)
        window.idle(settle=1.0)
        window.instructions(zero=True)
        window.type_attempts(attempts)
        window.idle(settle=1.0)
        return window.instructions() / attempts

    for setting, accessible, on in SETTINGS:
        with listening(on):
            instructions = interleaved(programs, instruction_rounds,
                                       in_window(accessible, per_attempt, callgrind=True, opener=opener))
            cpu = cpu_per_key(programs, accessible, rounds, keys_per_run, 0, opener)
            if paced_keys:
                paced = cpu_per_key(programs, accessible, rounds, paced_keys, PACED_GAP_MS, opener)
        setting += where
        ratio_row(f"instructions per attempt, {setting}", instructions, "K", 1e-3, 1)
        paired_row(f"CPU per key press and release, keys at once, {setting}", *cpu)
        if paced_keys:
            paired_row(f"CPU per key press and release, {PACED_GAP_MS} ms apart, {setting}", *paced)


# Keys typed to one window before the other's turn, for the CPU per key.
BLOCK_KEYS = 270


def cpu_per_key(programs, accessible, pairs, keys, gap_ms, opener=Window):
    """CPU per key press and release, in seconds: both windows open at once,
    keys typed to one and then to the other in blocks of about BLOCK_KEYS,
    which goes first swapped every block, so that the two blocks of a pair
    meet the machine as it is at that moment (blocks minutes apart differed
    by up to 1.7 × on this shared machine, both windows alike). pairs pairs
    of windows, keys keys to each after a block not counted.
    ({name: [each block]}, [each block's ours / same])."""
    per_attempt = len(REFERENCE) + 1
    blocks = max(2, round(keys / BLOCK_KEYS))
    count = max(1, keys // (blocks * per_attempt))
    samples = {name: [] for name in programs}
    ratios = []

    def block(window):
        before = cpu_ns(window.process.pid)
        window.type_attempts(count, gap_ms)
        window.idle()
        return (cpu_ns(window.process.pid) - before) / 1e9 / (count * per_attempt)

    for _ in range(pairs):
        windows = {}
        try:
            for name, path in programs.items():
                windows[name] = opener(name, path, accessible, False)
            for window in windows.values():
                window.warm_up()
                block(window)
            for turn in range(blocks):
                names = list(windows) if turn % 2 == 0 else list(reversed(windows))
                used = {name: block(windows[name]) for name in names}
                for name in programs:
                    samples[name].append(used[name])
                ratios.append(used["ours"] / used["same"])
        finally:
            for window in windows.values():
                window.close()
    return samples, ratios


def paired_row(label, samples, ratios):
    """Medians of each, and the median of the blocks' own ratios."""
    ours = statistics.median(samples["ours"]) * 1e6
    same = statistics.median(samples["same"]) * 1e6
    print(f"| {label} | {ours:.1f} µs | {same:.1f} µs | {statistics.median(ratios):.3f} × |", flush=True)


def latencies(window, trials):
    """Seconds from each completing key, sent through XTest, to the first
    damage to the window's time area the repaint brings, as the X server
    reports it: the reference less its last key is typed over whatever the
    field holds, the window comes to rest, then the last key goes."""
    connection = display.Display(window.xvfb.name)
    try:
        connection.damage_query_version()
        # python-xlib gives each display a copy of the event class: known by
        # its code, not its class.
        damaged = connection.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        drawable = connection.create_resource_object("window", window.window.id)
        tracker = drawable.damage_create(damage.DamageReportRawRectangles)
        last = window.keyboard.keycode(REFERENCE[-1])
        x, y, width, height = TIME_AREA
        seconds = []
        for trial in range(trials):
            window.keyboard.chord("Control_L", "a")
            # Every other trial 100 ms slower: an attempt as fast as the last
            # would show the same time, and nothing would be repainted.
            window.keyboard.type(REFERENCE[:-1], [0, 100 * (trial % 2)] + [0] * (len(REFERENCE) - 3))
            window.idle(settle=0.3)
            connection.sync()
            while connection.pending_events():
                connection.next_event()
            started = time.perf_counter()
            # Released at once: held, the key would repeat.
            xtest.fake_input(connection, X.KeyPress, last)
            xtest.fake_input(connection, X.KeyRelease, last)
            connection.sync()
            seen = []
            shown = None
            deadline = started + 10
            while shown is None:
                if not connection.pending_events():
                    if time.perf_counter() > deadline:
                        raise RuntimeError(f"{window.name} did not repaint its time at trial {trial}; damaged {seen}")
                    select.select([connection.fileno()], [], [], 0.1)
                    continue
                event = connection.next_event()
                if event.type == damaged:
                    area = event.area
                    seen.append((area.x, area.y, area.width, area.height))
                    if area.x < x + width and x < area.x + area.width and area.y < y + height \
                            and y < area.y + area.height:
                        shown = time.perf_counter()
            seconds.append(shown - started)
            window.idle(settle=0.3)
        connection.damage_destroy(tracker)
        return seconds
    finally:
        connection.close()


def latency_figures(programs, rounds, trials):
    """Completing key to the repaint of its time, median over each run's
    trials, with and without a listener."""
    def measure(window):
        window.warm_up()
        window.type_attempts(3)
        window.idle()
        return statistics.median(latencies(window, trials))

    for setting, accessible, on in SETTINGS:
        with listening(on):
            samples = interleaved(programs, rounds, in_window(accessible, measure))
        ratio_row(f"completing key to the time shown, {setting}", samples, "ms", 1000, 2)


def many_attempts_figures(programs, runs):
    """What is left after many attempts: the resident memory they added,
    typed as fast as auto-type does and at a fast typist's pace, with and
    without a listener. runs: (label, attempts, gap between keys in ms)."""
    print("\n| resident memory added by | ours | same-content window | ours − same |")
    print("|---|---|---|---|", flush=True)
    for setting, accessible, on in SETTINGS:
        with listening(on):
            for label, attempts, gap_ms in runs:
                def measure(window):
                    window.warm_up()
                    window.type_attempts(10)
                    window.idle()
                    before = resident_kib(window.process.pid)
                    window.type_attempts(attempts, gap_ms)
                    window.idle()
                    return resident_kib(window.process.pid) - before

                samples = interleaved(programs, 1, in_window(accessible, measure))
                ours, same = samples["ours"][0], samples["same"][0]
                print(f"| {attempts:,} attempts {label}, {setting} | {ours / 1024:.2f} MiB "
                      f"| {same / 1024:.2f} MiB | {ours - same:+,} KiB |", flush=True)


def limit(args):
    if not shutil.which("valgrind"):
        raise RuntimeError("valgrind is needed for the instruction counts")
    programs = {"ours": args.program, "same": args.same}
    print("| figure | ours | same-content window | ours / same |")
    print("|---|---|---|---|", flush=True)
    start_instructions(programs, args.instruction_runs)
    start_figures(programs, args.runs)
    attempt_figures(programs, args.runs, args.instruction_runs, args.attempts, args.keys,
                    paced_keys=args.paced_keys)
    latency_figures(programs, args.runs, args.trials)
    if args.wayland_keyboard:
        def on_sway(name, path, accessible, callgrind):
            return WaylandWindow(name, path, accessible, callgrind, (args.wayland_keyboard, args.shm_preload))

        start_instructions(programs, args.instruction_runs, on_sway, ", Wayland")
        start_figures(programs, args.runs, on_sway, ", Wayland")
        attempt_figures(programs, args.runs, args.instruction_runs, args.attempts, args.wayland_keys, on_sway,
                        ", Wayland")
    print(f"\nMedians of {args.runs} interleaved runs ({args.instruction_runs} under callgrind for the start and "
          f"for the instructions per attempt, each of {args.attempts} attempts; the median of {args.trials} trials "
          f"in each run for the completing key). The CPU per key: {args.runs} pairs of windows open at once, "
          f"{args.keys} keys to each ({args.paced_keys} paced, {args.wayland_keys} on Wayland) in blocks of about "
          f"{BLOCK_KEYS}, taking turns; "
          f"the ratio is the median of the blocks' own. X11 in Xvfb, Wayland on a headless sway "
          f"(first paint there: sway shows the window, at its first frame).")
    many_attempts_figures(programs, (("at auto-type speed", args.many, 0),
                                     (f"{args.typist_gap} ms apart", args.typist, args.typist_gap)))
    print("\nOne run of each, after ten attempts; X11 in Xvfb.")
