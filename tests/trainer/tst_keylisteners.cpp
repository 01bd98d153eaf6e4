#include "trainer/Key.h"

#include <QTest>

using trainer::KeyListeners;
using trainer::ToldAs;

// Lets the expected answer be a column of the test table.
Q_DECLARE_METATYPE(trainer::ToldAs)

class KeyListenersTest : public QObject
{
    Q_OBJECT

private slots:
    // Keys pressed ("+Insert") and released ("-Insert") before, the window
    // losing the keyboard ("forget"), then one key: how is it told?
    void whatListenersAreTold_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("numLock");
        QTest::addColumn<ToldAs>("told");

        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers keypad(Qt::KeypadModifier);
        const QStringList nothing;
        QTest::newRow("a letter, shown") << nothing << false << "q" << none << false << ToldAs::Itself;
        QTest::newRow("a letter, masked") << nothing << true << "q" << none << false << ToldAs::StandIn;
        // Shift is part of typing a capital, so it does not make the key a command as Alt does
        // further down.
        QTest::newRow("a capital, masked") << nothing << true << "Q" << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                           << false << ToldAs::StandIn;
        QTest::newRow("a Cyrillic letter, masked") << nothing << true << u8"ж" << none << false << ToldAs::StandIn;
        QTest::newRow("a digit on the keypad, Num Lock on, masked")
            << nothing << true << "7" << keypad << true << ToldAs::StandIn;
        QTest::newRow("the keypad's plus, Num Lock on, masked")
            << nothing << true << "+" << keypad << true << ToldAs::StandIn;
        // The text is "+" as in the row before; Num Lock alone decides between a typed sign and a
        // command.
        QTest::newRow("the keypad's plus, Num Lock off, masked")
            << nothing << true << "+" << keypad << false << ToldAs::Command;
        QTest::newRow("the keypad's divide, Num Lock off, masked")
            << nothing << true << "/" << keypad << false << ToldAs::Command;
        QTest::newRow("the keypad's plus, Num Lock off, shown")
            << nothing << false << "+" << keypad << false << ToldAs::Itself;
        // Without Num Lock this key has no text, so there is nothing to hide and it is told as
        // itself, not as a command.
        QTest::newRow("the keypad's Home, Num Lock off, masked")
            << nothing << true << "" << keypad << false << ToldAs::Itself;
        // Enter does carry text, "\r", but that is a control character and no content of the
        // field.
        QTest::newRow("the keypad's Enter, masked") << nothing << true << "\r" << keypad << false << ToldAs::Itself;
        // Num Lock matters for the keypad only. Without the keypad modifier a plus is typed text,
        // whatever its state.
        QTest::newRow("a plus off the keypad, Num Lock off, masked")
            << nothing << true << "+" << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << ToldAs::StandIn;
        // This character takes two UTF-16 units, a surrogate pair, so looking at a single QChar
        // would not recognise it as printable.
        QTest::newRow("a character beyond 16 bits, masked") << nothing << true << u8"😀" << none << false
                                                            << ToldAs::StandIn;
        // U+200D is a format character, which QChar does not count as printable, yet it is text
        // and has to be hidden like a letter.
        QTest::newRow("a zero-width joiner, masked") << nothing << true << u8"\u200d" << none << false
                                                     << ToldAs::StandIn;
        QTest::newRow("Tab, masked") << nothing << true << "\t" << none << false << ToldAs::Itself;
        QTest::newRow("Enter, masked") << nothing << true << "\r" << none << false << ToldAs::Itself;
        QTest::newRow("Backspace, masked") << nothing << true << "\b" << none << false << ToldAs::Itself;
        QTest::newRow("an arrow, masked") << nothing << true << "" << none << false << ToldAs::Itself;
        // Control with Q gives the control character 0x11, not a letter.
        QTest::newRow("Control with a letter, masked")
            << nothing << true << "\x11" << Qt::KeyboardModifiers(Qt::ControlModifier) << false << ToldAs::Itself;
        // Some layouts give Control's letters as printable text; the field
        // types none of them, and its shortcuts must stay.
        QTest::newRow("Control with a printable letter, masked")
            << nothing << true << "a" << Qt::KeyboardModifiers(Qt::ControlModifier) << false << ToldAs::Itself;
        // Alt leads to a command where Control, in the rows before, leaves the key as itself.
        QTest::newRow("Alt with a letter, masked")
            << nothing << true << "q" << Qt::KeyboardModifiers(Qt::AltModifier) << false << ToldAs::Command;
        QTest::newRow("a letter with Insert held, shown")
            << QStringList{"+Insert"} << false << "t" << none << false << ToldAs::Itself;
        // The held key makes a difference in a masked field only; the same letter in the row
        // before is told as itself either way.
        QTest::newRow("a letter with Insert held, masked")
            << QStringList{"+Insert"} << true << "t" << none << false << ToldAs::Command;
        QTest::newRow("a letter with Caps Lock held, masked")
            << QStringList{"+CapsLock"} << true << "t" << none << false << ToldAs::Command;
        // The release ends the hold: the letter is hidden again from the next key on.
        QTest::newRow("a letter once Insert is let go, masked")
            << QStringList{"+Insert", "-Insert"} << true << "t" << none << false << ToldAs::StandIn;
        QTest::newRow("a letter once Caps Lock is let go, masked")
            << QStringList{"+CapsLock", "-CapsLock"} << true << "t" << none << false << ToldAs::StandIn;
        // The release goes to the other window and is not seen here. Without forget() Insert would
        // count as held, and the letters typed afterwards would be told as commands.
        QTest::newRow("Insert let go in another window")
            << QStringList{"+Insert", "forget"} << true << "t" << none << false << ToldAs::StandIn;
    }

    void whatListenersAreTold()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, masked);
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, numLock);
        QFETCH(ToldAs, told);

        KeyListeners listeners;
        for (const auto& step : before) {
            if (step == QLatin1String("forget")) {
                listeners.forget();
                continue;
            }
            // The sign in front gives press or release and the rest names the key; a name other
            // than Insert is taken for Caps Lock.
            const int code = step.mid(1) == QLatin1String("Insert") ? Qt::Key_Insert : Qt::Key_CapsLock;
            // The modifier keys themselves are told, in every field.
            QCOMPARE(listeners.told(code, {}, {}, step.front() == u'+', masked, numLock), ToldAs::Itself);
        }
        // The key code is Key_A in each row, even for Tab or an arrow, so the answer has to come
        // from the text, the modifiers and the held keys.
        QCOMPARE(listeners.told(Qt::Key_A, modifiers, text, true, masked, numLock), told);
        // A release must be told like its press; a letter hidden when pressed would otherwise be
        // disclosed when let go.
        QCOMPARE(listeners.told(Qt::Key_A, modifiers, text, false, masked, numLock), told);
    }
};

// Needs no application object: told() and forget() are called directly with plain values, and no
// events are involved.
QTEST_APPLESS_MAIN(KeyListenersTest)
#include "tst_keylisteners.moc"
