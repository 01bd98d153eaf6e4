#include "CapsLock.h"

#include <QTest>

using trainer::CapsLockWarning;

class CapsLockTest : public QObject
{
    Q_OBJECT

private slots:
    // Each step is what the window learns; after each, whether the warning
    // shows.
    void warning_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");

        QTest::newRow("switched on while a field has the focus") << QStringList{"focus", "lock"} << "01";
        QTest::newRow("a field gets the focus with Caps Lock on") << QStringList{"lock", "focus"} << "01";
        QTest::newRow("switched off") << QStringList{"focus", "lock", "unlock"} << "010";
        QTest::newRow("the focus leaves the fields") << QStringList{"focus", "lock", "blur"} << "010";
        QTest::newRow("on away from the fields") << QStringList{"lock", "blur", "unlock", "focus"} << "0000";
        QTest::newRow("keys: the press locks, its release agrees")
            << QStringList{"focus", "caps-press-0", "caps-release-1"} << "011";
        QTest::newRow("keys: the press unlocks; its release, still locked, tells nothing")
            << QStringList{"focus", "key-1", "caps-press-1", "caps-release-1"} << "0100";
        QTest::newRow("keys: another key tells the lock as it is")
            << QStringList{"focus", "key-1", "key-0", "key-1"} << "0101";
        QTest::newRow("keys: a press seen twice, as a screen reader's copy comes")
            << QStringList{"focus", "caps-press-0", "caps-press-0"} << "011";
        QTest::newRow("keys away from the fields still tell the lock")
            << QStringList{"caps-press-0", "focus", "caps-press-1", "blur", "key-1", "focus"} << "010001";
    }

    void warning()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        CapsLockWarning warning;
        QString seen;
        for (const auto& step : steps) {
            const bool before = warning.shown();
            bool changed = false;
            if (step == "focus" || step == "blur")
                changed = warning.setFieldFocused(step == "focus");
            else if (step == "lock" || step == "unlock")
                changed = warning.setLocked(step == "lock");
            else if (step.startsWith("caps-"))
                changed = warning.key(step.contains("press"), true, step.endsWith('1'));
            else
                changed = warning.key(true, false, step.endsWith('1'));
            QCOMPARE(changed, warning.shown() != before);
            seen += warning.shown() ? '1' : '0';
        }
        QCOMPARE(seen, shown);
    }
};

QTEST_APPLESS_MAIN(CapsLockTest)
#include "tst_capslock.moc"
