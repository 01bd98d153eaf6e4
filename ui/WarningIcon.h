#pragma once

#include <QIcon>

class QWidget;

// The desktop's warning icon where it draws, and otherwise one drawn here,
// sharp at any size and pixel ratio: a theme may name an icon Qt cannot
// draw, as Breeze's SVG is without Qt's SVG plugin, and an empty icon would
// leave a warning that is reported showing but cannot be seen.
QIcon warningIcon(const QWidget* widget);
