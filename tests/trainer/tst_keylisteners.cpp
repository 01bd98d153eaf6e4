/*
 * Checks which keys KeyListeners lets be told, above all in a masked field, where typed text must
 * stay untold. A row first brings the object into a state by pressing and releasing Insert or Caps
 * Lock, or by forgetting, and then asks about one last key. The answer depends on that key's text
 * and modifiers, on the masking and on which of those two keys is still held.
 */
#include "trainer/Key.h"

#include <QTest>

using trainer::KeyListeners;

class KeyListenersTest : public QObject
{
    Q_OBJECT

private slots:
    // Keys pressed ("+Insert") and released ("-Insert") before, the window
    // losing the keyboard ("forget"), then one key: is it told?
    void whatListenersAreTold_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("told");

        const Qt::KeyboardModifiers none;
        const QStringList nothing;
        QTest::newRow("a letter, shown") << nothing << false << "q" << none << true;
        QTest::newRow("a letter, masked") << nothing << true << "q" << none << false;
        // Shift and the keypad flag below don't turn a character into a command, so the text stays
        // hidden.
        QTest::newRow("a capital, masked") << nothing << true << "Q" << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                           << false;
        QTest::newRow("a Cyrillic letter, masked") << nothing << true << u8"ж" << none << false;
        QTest::newRow("a digit on the keypad, masked")
            << nothing << true << "7" << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
        // A QString holds this character as two surrogates, so a test that looks at one code unit
        // alone could miss that it is text.
        QTest::newRow("a character beyond 16 bits, masked") << nothing << true << u8"😀" << none << false;
        // Unicode classes the joiner as a format character, not a printing one, yet it is part of
        // what was typed.
        QTest::newRow("a zero-width joiner, masked") << nothing << true << u8"\u200d" << none << false;
        // Tab, Enter and Backspace carry text as well, but control characters, which give away
        // nothing typed; an arrow carries none.
        QTest::newRow("Tab, masked") << nothing << true << "\t" << none << true;
        QTest::newRow("Enter, masked") << nothing << true << "\r" << none << true;
        QTest::newRow("Backspace, masked") << nothing << true << "\b" << none << true;
        QTest::newRow("an arrow, masked") << nothing << true << "" << none << true;
        QTest::newRow("Control with a letter, masked")
            << nothing << true << "q" << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("Alt with a letter, masked")
            << nothing << true << "q" << Qt::KeyboardModifiers(Qt::AltModifier) << true;
        QTest::newRow("a letter with Insert held, masked") << QStringList{"+Insert"} << true << "t" << none << true;
        QTest::newRow("a letter with Caps Lock held, masked")
            << QStringList{"+CapsLock"} << true << "t" << none << true;
        QTest::newRow("a letter once Insert is let go, masked")
            << QStringList{"+Insert", "-Insert"} << true << "t" << none << false;
        QTest::newRow("a letter once Caps Lock is let go, masked")
            << QStringList{"+CapsLock", "-CapsLock"} << true << "t" << none << false;
        // The release goes to the other window and is never seen here. Without forget() Insert
        // would count as held, and the masked letters after it would be told.
        QTest::newRow("Insert let go in another window") << QStringList{"+Insert", "forget"} << true << "t" << none
                                                         << false;
    }

    void whatListenersAreTold()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, masked);
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, told);

        KeyListeners listeners;
        for (const auto& step : before) {
            // This has to be sorted out first: the code below would take "forget" for a release of
            // Caps Lock.
            if (step == QLatin1String("forget")) {
                listeners.forget();
                continue;
            }
            const int code = step.mid(1) == QLatin1String("Insert") ? Qt::Key_Insert : Qt::Key_CapsLock;
            // The modifier keys themselves are told, in every field.
            QVERIFY(listeners.told(code, {}, {}, step.front() == u'+', masked));
        }
        // The code is Key_A in every row, even for Tab or an arrow, so the rows differ by text and
        // modifiers and not by code.
        QCOMPARE(listeners.told(Qt::Key_A, modifiers, text, true, masked), told);
        // The release must get the same answer as the press, or a masked letter would come out
        // when let go.
        QCOMPARE(listeners.told(Qt::Key_A, modifiers, text, false, masked), told);
    }
};

QTEST_APPLESS_MAIN(KeyListenersTest)
#include "tst_keylisteners.moc"
