#!/usr/bin/env python3
"""End to end with a real ibus daemon on the test's own bus, and an engine
that asks for the text around the cursor (ibus-typing-booster): what the
program sends the daemon, read with dbus-monitor, holds no character typed
into a masked field; once the field is shown it holds the text, as it does
for any field, so the check can fail."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pyatspi

from desktop import TRAINING_CAPTION, TrainerWindow, wait_for

REFERENCE = "qzjvw"
ENGINE = "typing-booster"


class IBus:
    """An ibus daemon of its own, and a monitor of everything on its bus."""

    def __init__(self, folder):
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_CACHE_HOME=os.path.join(folder, "cache"))
        self.daemon = subprocess.Popen(["ibus-daemon", "--single", "--panel=disable", "--emoji-extension=disable",
                                        "--config=disable", "--cache=none"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.address = wait_for(self._address, 30, "the ibus daemon")
        pattern = os.path.join(self.env["XDG_CONFIG_HOME"], "ibus", "bus", "*")
        self.address_file = glob.glob(pattern)[0]
        self.env["IBUS_ADDRESS"] = self.address
        self.log = open(os.path.join(folder, "monitor.log"), "w+")
        # Line-buffered, so that each message is there as it comes.
        self.monitor = subprocess.Popen(["stdbuf", "-oL", "dbus-monitor", "--address", self.address], stdout=self.log,
                                        stderr=subprocess.DEVNULL)
        wait_for(self._heard, 30, "the monitor to listen")

    def _address(self):
        """The daemon's address once it answers on it."""
        found = subprocess.run(["ibus", "address"], env=self.env, capture_output=True, text=True).stdout.strip()
        return found if found.startswith("unix:") else None

    def _heard(self):
        subprocess.run(["ibus", "engine"], env=self.env, capture_output=True)
        return "method call" in self.messages()

    def program_env(self):
        return dict(os.environ, QT_IM_MODULE="ibus", IBUS_ADDRESS_FILE=self.address_file)

    def use_engine(self, name):
        subprocess.run(["ibus", "engine", name], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def messages(self):
        self.log.flush()
        with open(self.log.name) as file:
            return file.read()

    def surrounding_texts(self):
        """The text of every SetSurroundingText call, in order."""
        texts = []
        for block in re.split(r"\n(?=\S)", self.messages()):
            if "member=SetSurroundingText" in block:
                strings = re.findall(r'string "((?:[^"\\]|\\.)*)"', block)
                texts.append("".join(s for s in strings if s not in ("IBusText", "IBusAttrList")))
        return texts

    def keys_sent(self):
        """How many keys the program has handed the daemon."""
        return self.messages().count("member=ProcessKeyEvent")

    def close(self):
        for process in (self.monitor, self.daemon):
            process.terminate()
            process.wait(timeout=10)
        self.log.close()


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
