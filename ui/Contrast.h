#pragma once

#include <QColor>

// The contrast of two colours as WCAG 2 defines it, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// colour, its lightness changed as little as needed for a contrast of ratio
// on background: lighter on a dark background, darker on a light one. With
// an opacity below 1, the contrast is that of colour drawn at that opacity
// over background, as far as it can go.
QColor contrastingOn(const QColor& colour, const QColor& background, double ratio, double opacity = 1);

// The same for normal text (4.5:1, WCAG's AA).
QColor readableOn(const QColor& colour, const QColor& background);
