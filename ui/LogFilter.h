#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

// What the program prints on stderr. Qt's accessibility bridge warns of
// every key a key listener (a screen reader) answers late, and again of
// each answer that comes after it, though every such key reaches the field
// all the same: thousands of lines in a user's journal under a slow or
// stopped screen reader, none telling anything to do. Those are dropped;
// any other warning of the bridge's, such as a lost accessibility bus, is
// printed once, not once a key; everything else as Qt prints it.
class LogFilter
{
public:
    // Whether a message is printed; remembers the bridge's warnings
    // printed, so as to print each once.
    bool passes(QtMsgType type, const char* category, const QString& message);

    // Puts a filter before the message handler Qt has, for the program's
    // whole run.
    static void install();

private:
    QSet<QString> m_printedOnce;
};
