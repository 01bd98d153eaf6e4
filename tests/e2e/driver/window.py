"""The program on an X display of its own, typed at through XTest and read
back through AT-SPI."""

import os
import subprocess
import tempfile

from driver.processes import start
from driver.reading import APP_NAME, REFERENCE_CAPTION, TITLE, TRAINING_CAPTION, Accessible
from driver.waiting import Timeout, wait_for
from driver.x11 import Keyboard, KeyRecorder, Xvfb, XSettings


def program_env(display_name, accessible, base=None):
    """The environment a Qt program runs in on the given display, reachable
    over AT-SPI or not."""
    env = dict(os.environ if base is None else base, DISPLAY=display_name, QT_QPA_PLATFORM="xcb")
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    if accessible:
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return env


class TrainerWindow:
    """The program in a display of its own, focused on its reference field,
    typed at through XTest and read back through AT-SPI. wrapper runs before
    the program (strace, say); env replaces the environment it starts from;
    xsettings are the desktop's settings (XSettings) from the start."""

    def __init__(self, program, wrapper=(), env=None, record=True, xsettings=None):
        import pyatspi
        self._pyatspi = pyatspi
        self.xvfb = Xvfb()
        self.xsettings = XSettings(self.xvfb.name, xsettings) if xsettings is not None else None
        self.recorder = KeyRecorder(self.xvfb.name) if record else None
        self.keyboard = Keyboard(self.xvfb.name)
        self.output = tempfile.TemporaryFile()
        self.app = start([*wrapper, program], env=program_env(self.xvfb.name, True, env), stdout=self.output,
                         stderr=subprocess.STDOUT)
        try:
            self.window = wait_for(lambda: self.keyboard.window_named(TITLE), 60, "the window to map")
            self.a11y = Accessible(APP_NAME)
            self.reference = wait_for(lambda: self.a11y.field(REFERENCE_CAPTION), 60, "the reference field")
            self.training = self.a11y.field(TRAINING_CAPTION)
            assert self.training is not None, "the training field is not named by its caption"
            self.keyboard.focus(self.window)
            wait_for(lambda: self.focused(self.reference), 10, "the reference field's focus")
        except BaseException:
            self.close()
            raise

    def focused(self, node):
        return node.getState().contains(self._pyatspi.STATE_FOCUSED)

    def entries(self):
        return len(self.a11y.by_role(self._pyatspi.ROLE_LIST_ITEM))

    def mask(self):
        """Ticks the mask's check box through AT-SPI, with no focus moved,
        and waits until the training field is a password field."""
        self.a11y.by_role(self._pyatspi.ROLE_CHECK_BOX)[0].queryAction().doAction(0)
        wait_for(lambda: self.a11y.field(TRAINING_CAPTION).getRole() == self._pyatspi.ROLE_PASSWORD_TEXT, 10,
                 "the fields masked")

    def training_length(self):
        """Characters in the training field, shown or masked."""
        return self.a11y.field(TRAINING_CAPTION).queryText().characterCount

    def set_reference(self, text, keys=None):
        """Types text over the reference (by the keysyms named in keys, if
        given) and Tabs on to the training field. Masked, the reference is
        not read back: it gives no text."""
        reference = self.a11y.field(REFERENCE_CAPTION)
        if not self.focused(reference):
            self.keyboard.chord("Shift_L", "Tab")
            wait_for(lambda: self.focused(reference), 10, "Shift+Tab to the reference")
        # Whatever the layout: no letter needed.
        self.keyboard.chord("Home")
        self.keyboard.chord("Shift_L", "End")
        if keys is None:
            self.keyboard.type(text, [0] * len(text))
        else:
            self.keyboard.press([self.keyboard.keycode_of(name) for name in keys], [0] * len(keys))
        self.keyboard.type("\t", [0])
        wait_for(lambda: self.focused(self.a11y.field(TRAINING_CAPTION)), 10, "Tab to the training field")
        if reference.getRole() != self._pyatspi.ROLE_PASSWORD_TEXT:
            actual = Accessible.text_of(reference)
            assert actual == text, f"typed {text!r} into the reference, it holds {actual!r}"

    def server_presses(self, first, count):
        """The server's (keycode, time) of presses first .. first + count - 1."""
        try:
            wait_for(lambda: self.recorder.count() >= first + count, 60, "the recorder to catch up")
        except Timeout:
            seen = self.recorder.count() - first
            raise RuntimeError(f"the server recorded {seen} of {count} key presses") from None
        return self.recorder.presses(first, count)

    def exit(self):
        """Presses the exit button; the program must end, and end well."""
        assert self.a11y.press("Выход"), "no exit button"
        status = self.app.wait(timeout=30)
        assert status == 0, f"exit status {status}"

    def close(self):
        """Ends the program if it still runs; what it printed."""
        if self.app.poll() is None:
            self.app.kill()
        self.app.wait()
        if self.recorder:
            self.recorder.close()
        if self.xsettings:
            self.xsettings.close()
        self.xvfb.close()
        self.output.seek(0)
        return self.output.read().decode("utf-8", "replace")

    def close_and_report(self):
        """close(), printing what the program printed, if anything."""
        output = self.close()
        if output.strip():
            print("program output:\n" + output)
