#pragma once

class QAbstractItemView;
class QWidget;

// The layout is drawn for 96 logical dots per inch. Where the desktop's DPI
// reaches the program unscaled (Qt's own scaling off, say with Xft.dpi set
// for a large font), the layout grows with it.
double layoutScale(const QWidget* window);
void scaleLayout(QWidget* window, double scale);

// Fits a control's text to its box with the fonts at hand: first it grows
// to the right, up to rightEdge, then its font gets smaller until the text
// fits, never the other way round.
void fitText(QWidget* control, int rightEdge);

// The row height at which rows entries fill the list without a scroll bar;
// the list's font gets smaller until a row holds it.
int fitRows(QAbstractItemView* list, int rows);
