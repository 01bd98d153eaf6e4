#!/usr/bin/env python3
"""End to end with Orca itself, headless: speech-dispatcher speaks through
espeak-ng into libao's null device, and Orca's debug log lists what it
says. The first Tab speaks the training field's name; a completed attempt
is spoken with its time and the average, shown and masked, while the
keyboard focus stays in the training field and the time is the X server's
own; a mistype is spoken when it comes and goes; the list is spoken with
its name. Skipped (77) when another Orca runs for this user, since Orca
refuses to start a second."""

import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import tty

import pyatspi

from desktop import TITLE, TRAINING_CAPTION, TrainerWindow, server_elapsed, time_text, wait_for

SKIP = 77
REFERENCE = "qwerty"
LIST_NAME = "Лучшие времена"
# Orca takes a few seconds to start and to speak its first event on a
# loaded machine; after that it keeps up.
START_S = 120
SPEECH_S = 60
# A Russian session, as our users have: Orca's own words and the decimal
# comma are Russian.
SESSION = dict(os.environ, LANG="ru_RU.UTF-8", LANGUAGE="ru")


def processes():
    """(pid, name, command line) of this user's processes."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.stat(f"/proc/{entry}").st_uid != os.getuid():
                continue
            with open(f"/proc/{entry}/comm") as file:
                name = file.read().strip()
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                command = file.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        found.append((int(entry), name, command))
    return found


def another_orca():
    # Orca names its process "orca"; its command line is Python's.
    return any(name == "orca" for _, name, _ in processes())


class Orca:
    """Orca with a home of its own, so that neither its settings nor its
    speech server are the user's."""

    def __init__(self, display_name):
        self.home = tempfile.mkdtemp()
        speechd = os.path.join(self.home, ".config", "speech-dispatcher")
        os.makedirs(speechd)
        with open(os.path.join(speechd, "speechd.conf"), "w") as file:
            file.write('AudioOutputMethod "libao"\n'
                       'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                       'DefaultModule espeak-ng\n')
        with open(os.path.join(self.home, ".libao"), "w") as file:
            file.write("default_driver=null\n")
        # Orca block-buffers a debug file but line-buffers a terminal, so
        # the log is a pseudo-terminal read as it is written.
        self._master, self._slave = pty.openpty()
        tty.setraw(self._slave)
        self._lock = threading.Lock()
        self._said = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        env = dict(SESSION, DISPLAY=display_name, HOME=self.home, XDG_RUNTIME_DIR=self.home)
        self.process = subprocess.Popen(["orca", f"--debug-file={os.ttyname(self._slave)}"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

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
                if " - SPEECH OUTPUT: " in text:
                    said = text.split(" - SPEECH OUTPUT: ", 1)[1].rsplit("{'established'", 1)[0]
                    with self._lock:
                        self._said.append(said.strip().strip("'").strip())

    def spoken(self, first=0):
        """What Orca has said so far, a string per utterance."""
        with self._lock:
            return self._said[first:]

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


def spoken_after(orca, first, what, condition):
    return wait_for(lambda: next((s for s in orca.spoken(first) if condition(s)), None), SPEECH_S,
                    f"{what} (Orca said {orca.spoken(first)})")


def main(program):
    if another_orca():
        print("skipped: another Orca runs for this user, and Orca refuses to start a second")
        return SKIP
    trainer = TrainerWindow(program, env=SESSION)
    keyboard, a11y = trainer.keyboard, trainer.a11y
    orca = Orca(trainer.xvfb.name)
    try:
        wait_for(lambda: any(TITLE in s for s in orca.spoken()), START_S,
                 f"Orca to speak the window's title (it said {orca.spoken()})")
        said = len(orca.spoken())
        trainer.set_reference(REFERENCE)
        field = spoken_after(orca, said, "the training field's name", lambda s: s.startswith(TRAINING_CAPTION))
        print(f"orca, first Tab: {orca.spoken(said)}")
        assert field.startswith(TRAINING_CAPTION), field

        for masked in (False, True):
            said = len(orca.spoken())
            if masked:
                a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0].queryAction().doAction(0)
                # Keys echo by what Orca last heard has the focus, so a person
                # types once it has said the field is a password's.
                spoken_after(orca, said, "the masked field", lambda s: s.startswith(f"{TRAINING_CAPTION} password"))
            first = keyboard.presses_sent
            keyboard.type(REFERENCE, [0, 60, 60, 60, 60, 60] if masked else [0, 40, 40, 40, 40, 40])
            shown = wait_for(lambda: trainer.entries() == 1 + masked and a11y.time_shown(), 10, "the attempt listed")
            # Orca holds each key back through the bridge; the time is still
            # the server's.
            expected = time_text(server_elapsed(trainer.server_presses(first, len(REFERENCE))))
            assert shown == expected, f"shown {shown}, the server's key times give {expected}"
            average = next(label for label in a11y.labels() if re.fullmatch(r"\d+[.,]\d\d", label))
            result = spoken_after(orca, said, "the result", lambda s: f"Время {shown}." in s)
            print(f"orca, {'masked' if masked else 'shown'} attempt: {orca.spoken(said)}")
            assert f"Средняя скорость {average} символа в секунду." in result, result
            assert trainer.focused(a11y.field(TRAINING_CAPTION)), "the focus left the training field"
            if masked:
                leaked = [s for s in orca.spoken(said) if REFERENCE in s or any(c in s.split() for c in REFERENCE)]
                assert not leaked, f"Orca spoke the masked text: {leaked}"

        said = len(orca.spoken())
        keyboard.type("qx", [0, 40])
        spoken_after(orca, said, "the mistype", lambda s: s.endswith("Опечатка."))
        keyboard.type("\r", [0])
        spoken_after(orca, said, "the mistype's going", lambda s: s.endswith("Опечатка исправлена."))
        print(f"orca, a mistype and Enter: {orca.spoken(said)}")

        said = len(orca.spoken())
        # Past the mask's check box.
        keyboard.chord("Tab")
        keyboard.chord("Tab")
        wait_for(lambda: trainer.focused(a11y.by_role(pyatspi.ROLE_LIST)[0]), 10, "Tab to the list")
        heard = spoken_after(orca, said, "the list's name", lambda s: LIST_NAME in s)
        print(f"orca, the list: {orca.spoken(said)}")
        assert LIST_NAME in heard, heard
        return 0
    finally:
        orca.close()
        trainer.close_and_report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
