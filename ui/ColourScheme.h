#pragma once

#include <QPalette>

// What the desktop asks of a program's colours: GNOME's and Plasma's
// "Dark" or "Light" style, or nothing.
enum class ColourScheme { Unknown, Light, Dark };

// Whether a palette draws light text on a dark window.
bool isDark(const QPalette& palette);

// The palette the window wears on a desktop with desktop's palette and
// scheme: the desktop's own, unless the desktop asks for dark but its
// theme only has light colours (GNOME's Dark style under a GTK theme that
// has no dark variant); then dark colours of its own.
QPalette paletteFor(ColourScheme scheme, const QPalette& desktop);

// Dark colours in Adwaita's dark style: text at 4.5:1 or more on what it
// is drawn on, disabled text included.
QPalette fallbackDarkPalette();
