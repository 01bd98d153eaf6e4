"""libwayland's log of the messages a program's Wayland connection received
and sent (WAYLAND_DEBUG=client, in the program's environment only), as the
program prints it with its output. Where the keys come through the
compositor's own interfaces, which carry no time of the test's, this log is
where the time the program was given for each key is read."""

import os
import re

from driver.waiting import wait_for

# The start of libwayland's line for a message, e.g. "[ 1234.567] {Default
# Queue}  wl_keyboard#21.key(3620, 10817590, 30, 1)" for an event received,
# with "-> " before the object of a request sent; objects are "#21" from
# 1.23 on, "@21" before.
LINE = rb"^\[[ \d.]+\].*? "
KEY_EVENT = re.compile(LINE + rb"wl_keyboard[#@]\d+\.key\((\d+), (\d+), (\d+), (\d+)\)", re.M)
KEYMAP_EVENT = re.compile(LINE + rb"wl_keyboard[#@]\d+\.keymap\(", re.M)
# The text around the cursor the program tells the compositor's text input.
SURROUNDING_TEXT = re.compile(LINE + rb"-> zwp_text_input_v\d[#@]\d+\.set_surrounding_text\(\"(.*)\", -?\d+, -?\d+\)$",
                              re.M)
DEBUG_LINE = re.compile(r"^\[[ \d.]+\] ")


class WaylandLog:
    """From the log in the program's output (the file given), read as it
    grows: the key presses the program received, with their times, the
    keymaps its keyboards were given, and the texts it told the
    compositor's text input. A key comes to each of the program's keyboards
    alike, with one serial: it is one press."""

    def __init__(self, output):
        self._output = output
        self._read = 0
        self._rest = b""
        self._serials = set()
        self._presses = []
        self._keymaps = 0
        self._surrounding_texts = []

    def _catch_up(self):
        """Reads the whole lines the log gained."""
        while chunk := os.pread(self._output.fileno(), 1 << 16, self._read):
            self._read += len(chunk)
            data = self._rest + chunk
            cut = data.rfind(b"\n") + 1
            lines, self._rest = data[:cut], data[cut:]
            for serial, when, code, state in KEY_EVENT.findall(lines):
                if int(state) == 1 and serial not in self._serials:
                    self._serials.add(serial)
                    self._presses.append((int(serial), int(when), int(code)))
            self._keymaps += len(KEYMAP_EVENT.findall(lines))
            self._surrounding_texts += [text.decode("utf-8", "replace") for text in SURROUNDING_TEXT.findall(lines)]

    def presses(self, first=0):
        """(serial, time, evdev key) of each press from the first on, in order."""
        self._catch_up()
        return self._presses[first:]

    def keymaps(self):
        """How many keymaps the program's keyboards have been given."""
        self._catch_up()
        return self._keymaps

    def told_text_input(self, first=0):
        """The surrounding texts told from the first on."""
        self._catch_up()
        return self._surrounding_texts[first:]

    def wait_for_press(self, first, code):
        """The time of the first press of the key code from press first on,
        once the program has it (a modifier's press may come before it)."""
        def received():
            # In a list: a time of 0 is a time too.
            return next(([when] for _, when, pressed in self.presses(first) if pressed == code), None)
        return wait_for(received, 30, f"the program to receive key {code}")[0]


def without_wayland_log(output):
    """The program's output less libwayland's log of its messages."""
    return "\n".join(line for line in output.splitlines() if not DEBUG_LINE.match(line))
