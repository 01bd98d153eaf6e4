#pragma once

class QStyle;

// The style of the window's fields, check box and list: the desktop's own,
// with each masked character shown as "*" at once, and with outlines that
// stand 3:1 from the window, the contrast a control's edge needs to be
// seen. Fusion draws them a shade darker than the window: on a dark
// desktop that shade is all but invisible. One for the whole program.
QStyle* controlStyle();
