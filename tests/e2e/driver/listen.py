"""A screen reader's listener in a process of its own (run by
reading.ScreenReaderListener): "objects" prints every event of the
program's objects that a screen reader speaks from, "keys" takes every key
press and release first, as a screen reader does, and lets it through,
"heard-keys" hears each key as it is told to listeners, keeping none
waiting. Each as a line of JSON. As a client that has just come to the bus
finds them, and then ends: "desktop" prints the names on the desktop's list
of applications, "text CAPTION" the text of the program's field with that
caption, "press CAPTION" presses the program's button of that caption."""

import json
import os
import sys

EVENTS = ("object:text-changed", "object:text-caret-moved", "object:text-selection-changed",
          "object:state-changed:focused",
          "object:state-changed:showing", "focus:", "object:active-descendant-changed", "object:property-change",
          "object:announcement")


def _listen(what):
    import pyatspi

    if what == "desktop":
        desktop = pyatspi.Registry.getDesktop(0)
        children = (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
        print(json.dumps([child.name for child in children if child is not None]), flush=True)
        return
    if what in ("text", "press"):
        sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        from driver.reading import APP_NAME, Accessible
        window, caption = Accessible(APP_NAME), sys.argv[2]
        if what == "press":
            print(json.dumps(window.press(caption)), flush=True)
        else:
            field = window.field(caption)
            print(json.dumps(Accessible.text_of(field) if field else None), flush=True)
        return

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
