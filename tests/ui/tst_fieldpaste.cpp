// A paste that never waits for the clipboard: what goes into the field,
// and when the person is told that nothing did.

#include "ui/ClipboardReader.h"
#include "ui/FieldPaste.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A clipboard whose holder answers when the test says, or never.
class HeldClipboard final : public ClipboardReader
{
public:
    void read(QClipboard::Mode mode, unsigned long timestamp, Answer answer) override
    {
        modes.push_back(mode);
        timestamps.push_back(timestamp);
        answers.push_back(std::move(answer));
    }

    std::vector<QClipboard::Mode> modes;
    std::vector<unsigned long> timestamps;
    std::vector<Answer> answers;
};

constexpr auto kDeadline = 100ms;

} // namespace

class FieldPasteTest : public QObject
{
    Q_OBJECT

private slots:
    // The field "abcd" with the caret after "ab", or "c" selected; the
    // answer comes in time, after "typed" has gone in at the caret.
    void answerInTimeGoesInAtTheCaret_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("field");
        QTest::newRow("at the caret") << 0 << "" << "XY" << "abXYcd";
        QTest::newRow("over the selection") << 1 << "" << "XY" << "abXYd";
        QTest::newRow("after the keys typed while it came") << 0 << "k" << "XY" << "abkXYcd";
        QTest::newRow("an empty clipboard changes nothing") << 0 << "" << "" << "abcd";
        QTest::newRow("an empty clipboard pasted over a selection deletes it") << 1 << "" << "" << "abd";
    }

    void answerInTimeGoesInAtTheCaret()
    {
        QFETCH(int, selected);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(QString, field);
        QLineEdit edit("abcd");
        edit.setCursorPosition(2);
        if (selected)
            edit.setSelection(2, selected);
        HeldClipboard clipboard;
        FieldPaste paste(&edit, &clipboard, kDeadline);
        QSignalSpy dropped(&paste, &FieldPaste::dropped);

        paste.paste(QClipboard::Clipboard, 4242);
        QCOMPARE(clipboard.answers.size(), 1u);
        QCOMPARE(clipboard.timestamps.front(), 4242ul);
        QCOMPARE(edit.text(), QString("abcd"));
        QVERIFY(paste.isWaiting());
        if (!typed.isEmpty()) {
            edit.setSelection(2, 0);
            QTest::keyClicks(&edit, typed);
        }
        clipboard.answers.front()(answer);
        QCOMPARE(edit.text(), field);
        // Its deadline is off: nothing is told.
        QVERIFY(!paste.isWaiting());
        QCOMPARE(dropped.size(), 0);
    }

    void lateAnswerIsDroppedAndTold()
    {
        QLineEdit edit("ab");
        HeldClipboard clipboard;
        FieldPaste paste(&edit, &clipboard, kDeadline);
        QSignalSpy dropped(&paste, &FieldPaste::dropped);

        paste.paste(QClipboard::Selection, 0);
        QCOMPARE(clipboard.modes, std::vector{QClipboard::Selection});
        QTRY_COMPARE(dropped.size(), 1);
        QVERIFY(!paste.isWaiting());
        clipboard.answers.front()("late");
        QCOMPARE(edit.text(), QString("ab"));
        QCOMPARE(dropped.size(), 1);

        // The holder answers again: the next paste goes in.
        paste.paste(QClipboard::Selection, 0);
        clipboard.answers.back()("cd");
        QCOMPARE(edit.text(), QString("abcd"));
    }

    // Ctrl+V again while the first waits: one paste, the newer.
    void newerPasteTakesTheWaitingOnesPlace()
    {
        QLineEdit edit("ab");
        HeldClipboard clipboard;
        FieldPaste paste(&edit, &clipboard, kDeadline);
        QSignalSpy dropped(&paste, &FieldPaste::dropped);

        paste.paste(QClipboard::Clipboard, 10);
        paste.paste(QClipboard::Clipboard, 20);
        clipboard.answers.front()("old");
        QCOMPARE(edit.text(), QString("ab"));
        QVERIFY(paste.isWaiting());
        clipboard.answers.back()("new");
        QCOMPARE(edit.text(), QString("abnew"));
        QVERIFY(!paste.isWaiting());
        QCOMPARE(dropped.size(), 0);
    }

    // The field goes before its paste's answer comes.
    void answerForAFieldGoneIsIgnored()
    {
        HeldClipboard clipboard;
        {
            QLineEdit edit;
            FieldPaste* paste = new FieldPaste(&edit, &clipboard, kDeadline);
            paste->paste(QClipboard::Clipboard, 0);
        }
        clipboard.answers.front()("late");
    }
};

QTEST_MAIN(FieldPasteTest)
#include "tst_fieldpaste.moc"
