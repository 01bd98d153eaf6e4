"""A Plasma session on Wayland of its own: KWin on a virtual output, keys
through KWin's fake input, and the program with the variables Plasma's
session sets, so that Qt loads Plasma's platform theme and Breeze by
itself. Fake input carries no times: KWin stamps each key, and the time
the program was given is read from libwayland's log of what the program
received (WAYLAND_DEBUG=client, in its environment only); the same log
tells what the program told KWin's text input of its fields."""

import configparser
import os
import signal
import subprocess
import tempfile
import time

from driver.processes import start
from driver.waiting import wait_for
from driver.wayland import VirtualKeyboard

# What Plasma's session (startplasma) sets for every program in it.
SESSION_VARIABLES = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "6", "KDE_FULL_SESSION": "true",
                     "XDG_SESSION_TYPE": "wayland"}

SHIFT = 42
COLOUR_SCHEMES = "/usr/share/color-schemes"


def apply_colour_scheme(config, scheme):
    """Writes config's kdeglobals as Plasma's colour settings write it when
    a user picks scheme (one of /usr/share/color-schemes' BreezeLight,
    BreezeDark...): the scheme's groups, and its name."""
    source = configparser.ConfigParser(interpolation=None, strict=False)
    source.optionxform = str
    source.read(os.path.join(COLOUR_SCHEMES, f"{scheme}.colors"), encoding="utf-8")
    written = configparser.ConfigParser(interpolation=None)
    written.optionxform = str
    for group in source.sections():
        if group != "General":
            written[group] = dict(source[group])
    written["General"] = {"ColorScheme": scheme}
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "kdeglobals"), "w", encoding="utf-8") as file:
        written.write(file, space_around_delimiters=False)


class KWin:
    """kwin_wayland on a virtual output, in folders of its own; config, if
    given, is the session's configuration folder (kdeglobals), which the
    program is given too. With an X display, KWin shows its output in a
    window there instead, where it can be seen: without a GPU, KWin
    composites with QPainter, and offers no screenshots of its own."""

    def __init__(self, size=(1024, 768), config=None, x_display=None):
        self._folder = tempfile.mkdtemp()
        self.x_display = x_display
        self.config = config or os.path.join(self._folder, "config")
        os.makedirs(self.config, exist_ok=True)
        self.socket_name = f"wayland-plasma-{os.getpid()}"
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.socket = os.path.join(runtime, self.socket_name)
        env = dict(os.environ, HOME=self._folder, XDG_CONFIG_HOME=self.config,
                   # Debian's KWin finds a program's desktop entry, which
                   # names the protocols it may use, only through the menu
                   # of the whole Plasma desktop; without it this is KWin's
                   # own way to let the test's keyboard in.
                   KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", **SESSION_VARIABLES)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        width, height = size
        self._log = tempfile.TemporaryFile()
        output = ["--x11-display", x_display] if x_display else ["--virtual"]
        self.process = start(["kwin_wayland", *output, "--width", str(width), "--height", str(height),
                              "--socket", self.socket_name, "--no-lockscreen", "--no-global-shortcuts",
                              "--no-kactivities"], env=env, stdout=self._log, stderr=subprocess.STDOUT)
        try:
            wait_for(self._listening, 60, "KWin's socket")
        except BaseException:
            self.close()
            raise

    def _listening(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"KWin ended at start: {self._output()}")
        return os.path.exists(self.socket)

    def program_env(self, base):
        """base, as a program in this session has it."""
        return dict(base, WAYLAND_DISPLAY=self.socket, XDG_CONFIG_HOME=self.config, **SESSION_VARIABLES)

    def _output(self):
        self._log.seek(0)
        return self._log.read().decode("utf-8", "replace")

    def close(self):
        """Ends KWin; what it printed, and how it ended if it ended first."""
        ended = self.process.poll()
        if ended is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        subprocess.run(["rm", "-rf", self._folder])
        output = self._output()
        return output if ended is None else f"{output}\nKWin ended by itself, status {ended}"


class FakeKeyboard:
    """Keys through KWin's fake input (tests/wayland/fake_input_keyboard.cpp),
    each pressed and released, and its time read where the program got it."""

    def __init__(self, program, env, received):
        self._received = received
        self.process = start([program], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the fake input keyboard did not start")

    def _send(self, code, state):
        self.process.stdin.write(f"key {code} {state}\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise RuntimeError(f"the fake input keyboard failed at key {code}")

    def key(self, code):
        """Presses and releases the key; KWin's time of the press as the
        program received it."""
        index = len(self._received.presses())
        self._send(code, 1)
        self._send(code, 0)
        return self._received.wait_for_press(index, code)

    def type_late(self, char, pid, stopped_for):
        """Types char while the program (pid) is stopped, and continues it
        stopped_for seconds later, so that it reads the key late; KWin's
        time of the key, as the program then received it."""
        code = VirtualKeyboard.CODES[char]
        index = len(self._received.presses())
        os.kill(pid, signal.SIGSTOP)
        try:
            self._send(code, 1)
            self._send(code, 0)
            # How long the program is busy is what is tried.
            time.sleep(stopped_for)
        finally:
            os.kill(pid, signal.SIGCONT)
        return self._received.wait_for_press(index, code)

    def type(self, text, gaps):
        """Types text, gaps[i] ms after the key before (held to by the
        clock: KWin stamps each key as it comes, so the typist's rhythm is
        kept here); the times the program was given."""
        times = []
        sent = time.monotonic()
        for char, gap in zip(text, gaps):
            due = sent + gap / 1000
            if (now := time.monotonic()) < due:
                time.sleep(due - now)
            sent = time.monotonic()
            times.append(self.key(VirtualKeyboard.CODES[char]))
        return times

    def chord(self, code, shifted=False):
        if shifted:
            self._send(SHIFT, 1)
        try:
            self.key(code)
        finally:
            if shifted:
                self._send(SHIFT, 0)

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=10)

