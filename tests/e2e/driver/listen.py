"""A screen reader's listener in a process of its own (run by
reading.ScreenReaderListener): "objects" prints every event of the
program's objects that a screen reader speaks from, "keys" takes every key
press and release first, as a screen reader does, and lets it through,
"heard-keys" hears each key as it is told to listeners, keeping none
waiting. Each as a line of JSON."""

import json
import sys

EVENTS = ("object:text-changed", "object:text-caret-moved", "object:text-selection-changed",
          "object:state-changed:focused",
          "object:state-changed:showing", "focus:", "object:active-descendant-changed", "object:property-change",
          "object:announcement")


def _listen(what):
    import pyatspi

    def record(event):
        try:
            role, name = event.source.getRoleName(), event.source.name
        except Exception:  # the object may be gone already
            role = name = None
        print(json.dumps({"type": event.type, "role": role, "name": name, "detail1": event.detail1,
                          "detail2": event.detail2, "data": str(event.any_data)}), flush=True)

    def keystroke(event):
        print(json.dumps({"type": "keystroke", "role": None, "name": None, "detail1": event.type,
                          "detail2": event.hw_code, "data": event.event_string}), flush=True)
        return False

    if what == "objects":
        pyatspi.Registry.registerEventListener(record, *EVENTS)
    else:
        taken = what == "keys"
        pyatspi.Registry.registerKeystrokeListener(keystroke, mask=[0, 1], synchronous=taken, preemptive=taken,
                                                   kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT))
    print("ready", flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    _listen(sys.argv[1])
