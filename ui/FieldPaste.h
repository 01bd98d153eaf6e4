#pragma once

#include <QClipboard>
#include <QObject>
#include <QTimer>

#include <chrono>

class ClipboardReader;
class QLineEdit;

// A paste into a field that never waits for the clipboard: the text goes
// in where the caret is when it comes, as a paste of Qt's; one that has not
// come by the deadline is dropped, and dropped() is emitted, so that the
// person knows the key did nothing. A paste asked while one waits takes
// its place.
class FieldPaste final : public QObject
{
    Q_OBJECT

public:
    // Long enough for a holder that is only busy, short enough that text
    // coming in later would surprise nobody.
    static constexpr std::chrono::milliseconds kDeadline{2000};

    // reader: the platform's, unless one is given.
    explicit FieldPaste(QLineEdit* field, ClipboardReader* reader = nullptr,
                        std::chrono::milliseconds deadline = kDeadline);

    void paste(QClipboard::Mode mode, unsigned long timestamp);
    bool isWaiting() const { return m_deadline.isActive(); }

signals:
    void dropped();

private:
    QLineEdit* m_field;
    ClipboardReader* m_reader;
    QTimer m_deadline;
    // Which paste an answer is for: only the newest one's goes in.
    quint64 m_serial = 0;
};
