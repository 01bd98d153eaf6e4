#pragma once

#include <QAccessible>
#include <QString>

// What assistive technology gets of a MaskableField, in place of Qt's own
// line-edit interface, which it replaces for two faults:
// - asked for the word or sentence at the end of the text, Qt's (6.4 and 6.8)
//   QAccessibleTextInterface::textAtOffset loops for good, and a screen
//   reader's Ctrl+Left at the end of a field froze the program;
// - its editable text took any text from the bus into a masked field, so a
//   client could set guesses and read the mistype mark: masked, the field
//   takes no text but the keyboard's.
// Masked, no character of the field leaves: its text reads as a "*" for each
// character, its length and nothing else.
QAccessibleInterface* accessibleFieldFactory(const QString& className, QObject* object);

// The stretch of text before, at or after offset (0 to text.size()) that a
// boundary of the type bounds, with its start and end; empty, with both -1,
// where there is none. At the end of the text, a word or sentence is the
// one that ends there, a character is none.
enum class TextSide { Before, At, After };
QString textSegment(const QString& text, int offset, QAccessible::TextBoundaryType boundary, TextSide side,
                    int* start, int* end);
