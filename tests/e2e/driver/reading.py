"""The program's window as assistive technology sees it, read through
AT-SPI; what it shows and says; and a screen reader's listener."""

import json
import os
import re
import subprocess
import sys
import threading

from driver.processes import start

TITLE = "Измеритель-тренажер скорости набора паролей"
TITLE_SAID = "Измеритель тренажер скорости набора паролей"
APP_NAME = "password-typing-trainer"
REFERENCE_CAPTION = "Эталонная строка"
TRAINING_CAPTION = "Тренажерное поле"
MISTYPED = "Опечатка"
CAPS_LOCK_WARNING = "Включён Caps Lock"

LISTEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "listen.py")


def time_text(elapsed_ms):
    return f"{elapsed_ms // 1000}:{elapsed_ms % 1000:03d}"


def parse_time_text(text):
    seconds, millis = text.split(":")
    return int(seconds) * 1000 + int(millis)


TIME_PATTERN = re.compile(r"^\d+:\d+$")
# The time label's name, in the session's language.
SUMMARY_SAID = re.compile(r"(?:Last result\. Time|Последний результат\. Время) (.+?) (?:seconds?|секунд\w*) "
                          r"(.+?) (?:milliseconds?|миллисекунд\w*)\.")
# A result as announced, with its placing, or as "where am I" finds it again.
RESULT_SAID = re.compile(r"[Вв]ремя (.+?) секунд\w* (.+?) миллисекунд\w*\. (?:(.+?)\. )?Средняя скорость (.+) в секунду\.")
# A row of the best-times list, as its name says it: its time in words,
# and its place among the rows.
_NUMBER_SAID = r"((?:\d+ )?(?:\d+|одна|две))"
ROW_SAID = re.compile(rf"{_NUMBER_SAID} (?:seconds?|секунд\w*) {_NUMBER_SAID} (?:milliseconds?|миллисекунд\w*), "
                      r"(?:место|place) (\d+) (?:из|of) (\d+)")


def listed_time(name):
    """The time text a row of the list shows ("0:616"), from its name."""
    found = ROW_SAID.fullmatch(name)
    assert found, f"a row named {name!r}"
    return time_text(said_number(found[1]) * 1000 + said_number(found[2]))


def said_number(words):
    """A number as the program says it: digits, and a last one or two
    written out before a feminine noun ("20 одна")."""
    return sum({"одна": 1, "две": 2}.get(word) or int(word) for word in words.split())


def said_speed(text):
    """The average as the label shows it ("11,66", "2.50") from its words
    ("11 целых 66 сотых символа в секунду", "2.50 characters per second"), or
    None."""
    fraction = re.fullmatch(r"(\d.*) цел\w+ (.+) сот\w+ символа в секунду", text)
    whole = re.fullmatch(r"(\d.*) символ\w* в секунду", text)
    english = re.fullmatch(r"(\d+)(?:\.(\d\d))? characters? per second", text)
    if fraction:
        return f"{said_number(fraction[1])},{said_number(fraction[2]):02d}"
    if whole:
        return f"{said_number(whole[1])},00"
    if english:
        return f"{english[1]}.{english[2] or '00'}"
    return None


def heard_placing(text):
    """What a spoken result says of the time's place in the list."""
    found = RESULT_SAID.search(text)
    return found[3] if found else None


def heard_result(text):
    """(time text, average with a decimal comma) that a spoken result
    gives a listener, or None where text says no result."""
    found = RESULT_SAID.search(text)
    if not found:
        return None
    seconds, milliseconds, _, speed = found.groups()
    average = said_speed(speed + " в секунду")
    if average is None:
        return None
    return time_text(said_number(seconds) * 1000 + said_number(milliseconds)), average


class Accessible:
    """The program's window as assistive technology sees it."""

    def __init__(self, app_name):
        import pyatspi
        self._pyatspi = pyatspi
        self._app_name = app_name

    def app(self):
        desktop = self._pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == self._app_name:
                return app
        return None

    def description_changes_said(self):
        """Whether the program is built for a screen reader that says each
        change of the focused field's description: with Qt 6.8, for Debian
        13's Orca 48, and not with Qt 6.4, for Debian 12's Orca 43. Then the
        training field's description leaves the last result out, and the
        mark's coming is said there, not announced."""
        return self.qt_version() >= (6, 8)

    def qt_version(self):
        """The program's Qt, (major, minor), as it tells the bus."""
        return tuple(int(part) for part in self.app().toolkitVersion.split(".")[:2])

    def _walk(self):
        """(node, role, name) of every object of the window but the
        announcements, which come and go at their own pace (a reader queries
        one only as it speaks it). An object gone meanwhile, an entry of a
        list just emptied say, is left out."""
        from gi.repository import GLib
        app = self.app()
        if app is None:
            return []
        found, stack = [], [app]
        while stack:
            node = stack.pop()
            try:
                if node is None or node.getRole() == self._pyatspi.ROLE_NOTIFICATION:
                    continue
                seen = (node, node.getRole(), node.name)
                children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            except GLib.GError:
                continue
            found.append(seen)
            # In the order they stand, depth first.
            stack.extend(reversed(children))
        return found

    def nodes(self):
        return [node for node, _, _ in self._walk()]

    def by_role(self, role):
        return [node for node, its_role, _ in self._walk() if its_role == role]

    def labels(self):
        return [name for _, role, name in self._walk() if role == self._pyatspi.ROLE_LABEL]

    def time_label(self):
        """The label that shows the last time; its name says it in words."""
        return next((node for node in self.by_role(self._pyatspi.ROLE_LABEL)
                     if SUMMARY_SAID.match(node.name)), None)

    def average_label(self):
        """The label that shows the average; its name says it in words."""
        return next((node for node in self.by_role(self._pyatspi.ROLE_LABEL) if said_speed(node.name)), None)

    def average_shown(self):
        """The average as the label shows it ("11,66"), from its name."""
        label = self.average_label()
        return said_speed(label.name) if label else ""

    def time_shown(self):
        """The last time as the label shows it ("0:241"), from its name."""
        label = self.time_label()
        found = SUMMARY_SAID.match(label.name) if label else None
        return time_text(said_number(found[1]) * 1000 + said_number(found[2])) if found else ""

    def field(self, caption):
        for node, role, name in self._walk():
            if name == caption and role in (self._pyatspi.ROLE_TEXT, self._pyatspi.ROLE_ENTRY,
                                            self._pyatspi.ROLE_PASSWORD_TEXT):
                return node
        return None

    @staticmethod
    def end_of(node):
        """A point on the screen inside node, by its right end."""
        import pyatspi
        x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return x + width - 4, y + height // 2

    @staticmethod
    def text_of(node):
        text = node.queryText()
        return text.getText(0, text.characterCount)

    @staticmethod
    def mistyped(field):
        """Whether the field says its text has gone wrong."""
        return field.description.split(". ")[0] == MISTYPED

    def caps_lock_warned(self):
        """The captions of the fields that show the Caps Lock warning inside
        them."""
        def warns(field):
            children = (field.getChildAtIndex(i) for i in range(field.childCount))
            return any(child is not None and child.name == CAPS_LOCK_WARNING
                       and child.getState().contains(self._pyatspi.STATE_SHOWING) for child in children)

        return [caption for caption in (REFERENCE_CAPTION, TRAINING_CAPTION) if warns(self.field(caption))]

    def press(self, caption):
        for node in self.by_role(self._pyatspi.ROLE_PUSH_BUTTON):
            if node.name == caption:
                node.queryAction().doAction(0)
                return True
        return False


def as_newcomer(what, *arguments):
    """What a client new to the accessibility bus finds (listen.py's
    "desktop", "text", "press"), or None where it found nothing to say: a
    client that was on a bus that has gone stays on the dead one."""
    found = subprocess.run([sys.executable, LISTEN, what, *arguments], capture_output=True, text=True, timeout=60)
    return json.loads(found.stdout) if found.returncode == 0 and found.stdout else None


class ScreenReaderListener:
    """Another process on the accessibility bus that listens to the program as
    a screen reader does: for its objects' events, and (keys) for every key
    press and release, which it takes first and lets through, or
    (hears_keys) hears as they are told. It records everything it is
    sent."""

    def __init__(self, keys=True, hears_keys=False):
        self._lock = threading.Lock()
        self._events = []
        # Keys are answered by a process of their own, so that looking up an
        # event's object never keeps a key waiting.
        self._processes = []
        for what in ("objects", *(["keys"] if keys else []), *(["heard-keys"] if hears_keys else [])):
            process = start([sys.executable, LISTEN, what], stdout=subprocess.PIPE, text=True)
            self._processes.append(process)
            if process.stdout.readline().strip() != "ready":
                self.close()
                raise RuntimeError("the listener did not start")
            threading.Thread(target=self._read, args=(process,), daemon=True).start()

    def _read(self, process):
        for line in process.stdout:
            with self._lock:
                self._events.append(json.loads(line))

    def events(self, first=0):
        """Events as dicts: type, role, name, detail1, detail2, data."""
        with self._lock:
            return list(self._events[first:])

    def count(self):
        with self._lock:
            return len(self._events)

    def key_process(self):
        """The process that takes every key first (keys)."""
        return next(process for process in self._processes if process.args[-1] == "keys")

    def close(self):
        for process in self._processes:
            process.terminate()
            process.wait(timeout=10)


def announced(event):
    """The message of Qt 6.8's announcement event, or of Qt 6.4's notification
    object shown, or None."""
    if event["type"] == "object:announcement":
        return event["data"]
    if event["type"] == "object:state-changed:showing" and event["role"] == "notification" and event["detail1"] == 1:
        return event["name"]
    return None
