#pragma once

#include <QIcon>

// The warning sign the program draws itself, sharp at any size and pixel
// ratio, and standing out from light and dark fields alike. A desktop's own
// may not: Breeze's is an SVG that Qt cannot draw without its SVG plugin,
// and Qt 6.8's own is yellow with a white mark, 1.5:1 on a white field.
QIcon warningIcon();
