"""Orca itself, headless."""

import os
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import tty

from driver.processes import processes, start
from driver.waiting import Timeout, wait_for


SPEECHD_CONFIG = "/etc/speech-dispatcher"
# speech-dispatcher logs each symbol table's work at level 5: "'symbols.dic'
# translated 'Раз: два' to 'Раз двоеточие: два'".
TRANSLATED = re.compile(r"speechd:\s+'([^']+\.dic)' translated '(.*)' to '(.*)'$")


class Orca:
    """Orca itself, headless, with a home of its own, so that neither its
    settings nor its speech server are the user's. speech-dispatcher runs
    with Debian's configuration as installed, its symbol tables and all,
    changed only where it logs (with every symbol table's work), where it
    sounds (libao's null device) and which module speaks (espeak-ng, which
    every Debian has); Orca's debug log tells what Orca says, and
    speech-dispatcher's log what reached the synthesiser."""

    def __init__(self, display_name, env=None, voice_logged=False):
        """display_name: an X display, which Orca 43 needs for its keyboard
        map even on Wayland, where GNOME and Plasma give it Xwayland.
        voice_logged: speech-dispatcher logs every symbol table's work, for
        synthesised(); at that level it logs thousands of lines a message,
        which only a test that reads them should pay for."""
        # "43.1", or "Orca version 48.1, AT-SPI2 version: 2.56.2".
        said = subprocess.run(["orca", "--version"], capture_output=True, text=True, env=env).stdout
        self.version = int(re.search(r"(\d+)\.\d+", said)[1])
        self.home = tempfile.mkdtemp()
        speechd = os.path.join(self.home, ".config", "speech-dispatcher")
        shutil.copytree(SPEECHD_CONFIG, speechd)
        self._speechd_log = os.path.join(self.home, "speechd-log")
        os.makedirs(self._speechd_log)
        config = os.path.join(speechd, "speechd.conf")
        with open(config) as file:
            lines = [line for line in file.read().splitlines()
                     if not re.match(r"\s*(LogDir|AudioOutputMethod|DefaultModule)\b", line)
                     and not (voice_logged and re.match(r"\s*LogLevel\b", line))]
        with open(config, "w") as file:
            file.write("\n".join(lines + (["LogLevel 5"] if voice_logged else [])
                                  + [f'LogDir "{self._speechd_log}"', 'AudioOutputMethod "libao"',
                                     "DefaultModule espeak-ng", ""]))
        self._synthesised = []
        self._log_offset = 0
        self._tables = set()
        self._raw_last = None
        with open(os.path.join(self.home, ".libao"), "w") as file:
            file.write("default_driver=null\n")
        # Orca block-buffers a debug file but line-buffers a terminal, so
        # the log is a pseudo-terminal read as it is written.
        self._master, self._slave = pty.openpty()
        tty.setraw(self._slave)
        self._lock = threading.Lock()
        self._said = []
        self._sent = []
        self._clears = 0
        self._logged = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        env = dict(os.environ if env is None else env, DISPLAY=display_name, HOME=self.home,
                   XDG_RUNTIME_DIR=self.home)
        self.process = start(["orca", f"--debug-file={os.ttyname(self._slave)}"], env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            *lines, pending = (pending + chunk).split(b"\n")
            for line in lines:
                text = line.decode("utf-8", "replace")
                with self._lock:
                    self._logged.append(text)
                if "GENERATOR: Clearing cache." in text:
                    with self._lock:
                        self._clears += 1
                if " - SPEECH DISPATCHER: Speaking '" in text:
                    sent = text.split(" - SPEECH DISPATCHER: Speaking '", 1)[1].rsplit("'", 1)[0]
                    with self._lock:
                        self._sent.append(re.sub(r"<[^>]*>", "", sent).strip())
                if " - SPEECH OUTPUT: " in text:
                    said = text.split(" - SPEECH OUTPUT: ", 1)[1].rsplit("{'established'", 1)[0]
                    with self._lock:
                        # A line of flat review ends "'[{…": a list of one.
                        self._said.append(said.strip().rstrip("[").strip().strip("'").strip())

    def spoken(self, first=0):
        """What Orca has said so far, a string per utterance."""
        with self._lock:
            return self._said[first:]

    def sent(self):
        """The texts Orca has handed speech-dispatcher, after its own
        handling of punctuation, SSML marks taken out."""
        with self._lock:
            return list(self._sent)

    def synthesised(self):
        """The texts speech-dispatcher handed the synthesiser, after every
        symbol table of Debian's had its turn: what the user hears."""
        path = os.path.join(self._speechd_log, "speech-dispatcher.log")
        with self._lock:
            try:
                with open(path, "rb") as file:
                    file.seek(self._log_offset)
                    chunk = file.read()
            except FileNotFoundError:
                chunk = b""
            # Up to the last whole line; the rest is read next time.
            whole = chunk[:chunk.rfind(b"\n") + 1]
            self._log_offset += len(whole)
            for line in whole.decode("utf-8", "replace").splitlines():
                found = TRANSLATED.search(line)
                if not found:
                    continue
                table, before, after = found.groups()
                # Each table in turn takes the text the last one made; a table
                # come round again, or another text, begins the next message.
                if self._synthesised and table not in self._tables and before == self._raw_last:
                    self._synthesised[-1] = after
                    self._tables.add(table)
                else:
                    self._synthesised.append(after)
                    self._tables = {table}
                self._raw_last = after
            return [re.sub(r"<[^>]*>", "", text).strip() for text in self._synthesised]

    def wait_to_say(self, what, condition, first=0, timeout=60):
        """The first utterance from the first'th on that meets condition,
        once Orca has said it."""
        try:
            return wait_for(lambda: next((s for s in self.spoken(first) if condition(s)), None), timeout,
                            f"Orca to say {what}")
        except Timeout:
            with self._lock:
                last = self._logged[-40:]
            log = "\n".join(last)
            raise Timeout(f"Orca did not say {what} in {timeout} s; it said {self.spoken(first)}; "
                          f"its log ended:\n{log}") from None

    def log_mark(self):
        """Where Orca's debug log stands now, for wait_logged()."""
        with self._lock:
            return len(self._logged)

    def wait_logged(self, what, fragment, mark=0, timeout=30):
        """Once a line of Orca's debug log from mark on holds fragment: what
        Orca does and does not say."""
        def logged():
            with self._lock:
                return any(fragment in line for line in self._logged[mark:])
        wait_for(logged, timeout, f"Orca to log {what}")

    def forget_cached(self, timeout=30):
        """Once Orca has let go of what it read of objects before now. Orca
        48 keeps objects' descriptions for up to 2 s, so a field read again
        within them says what it said then; Orca 43 keeps nothing."""
        if self.version < 48:
            return
        with self._lock:
            clears = self._clears
        wait_for(lambda: self._clears > clears, timeout, "Orca to clear its cache")

    # Orca 43 and 48 register their listeners in one round, window:destroy
    # last. Until then the bridge sends it no events at all: a key typed the
    # moment Orca has said the window's title goes unheard.
    LISTENING = {"Object:StateChanged:Focused", "Window:Destroy"}

    def wait_listening(self, timeout=60):
        """Once Orca has asked for the events it speaks from."""
        address = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True, text=True,
                                 check=True).stdout.strip()

        def listening():
            answer = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply",
                                     "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                     "org.a11y.atspi.Registry.GetRegisteredEvents"], capture_output=True,
                                    text=True).stdout
            strings = re.findall(r'string "([^"]*)"', answer)
            events = {}
            for sender, event in zip(strings[::2], strings[1::2]):
                events.setdefault(sender, set()).add(event.rstrip(":"))
            return any(self.LISTENING <= names for names in events.values())

        wait_for(listening, timeout, "Orca to listen")

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        # Orca's speech server leaves its session; its socket lies in our home.
        for pid, _, command in processes():
            if self.home in command:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        os.close(self._slave)
        os.close(self._master)
        shutil.rmtree(self.home, ignore_errors=True)
