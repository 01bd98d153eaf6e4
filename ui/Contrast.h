#pragma once

#include <QColor>

// The contrast of two colours as WCAG 2 defines it, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// colour, its lightness changed as little as needed for normal text on
// background (4.5:1, WCAG's AA): lighter on a dark background, darker on a
// light one.
QColor readableOn(const QColor& colour, const QColor& background);
