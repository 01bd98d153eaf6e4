#pragma once

class QStyle;

// The style of the window's fields, check box and list: the desktop's own,
// with each masked character shown as "*" at once, and with outlines that
// stand 3:1 from the window, the contrast a control's edge needs to be
// seen. Fusion draws them a shade darker than the window, and Breeze
// lighter still or not at all: on a dark desktop, or under Breeze, they
// are all but invisible. The style's own edge keeps its shape and hue.
// One for the whole program.
QStyle* controlStyle();
