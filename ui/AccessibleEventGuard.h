#pragma once

// Qt's accessibility events (6.4 and 6.8 alike) tell assistive technology,
// and any program of the user that listens on the accessibility bus, the
// very characters typed into a password line edit: its text interface gives
// nothing, but every insertion and removal is announced with the real text.
// And an item view announces its current entry as focused even when it has
// no focus, so a screen reader loses the real focus. Installed once, the
// guard passes every event on, but with "*" for each character of a masked
// line edit's text, without the focus claims of item views that have no
// focus, and with a line edit's focus ahead of the caret move that Qt sends
// before it.
void guardAccessibleEvents();
