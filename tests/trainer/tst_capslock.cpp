/*
 * Plays scripted runs of focus, lock and key events into a CapsLockWarning and checks what follows
 * from each. A row gives the steps, one outcome character for each step, and the texts to be said,
 * in order. The test turns a step's name into a call of setFocus, setLocked or key, and gathers
 * the optional outcomes into one string, so that a failing row shows its whole course. The object
 * keeps the focus and the lock from step to step, so the order of steps matters; a new object is
 * made for each row.
 */
#include "trainer/CapsLock.h"
#include "trainer/Texts.h"

#include <QTest>

using trainer::CapsLockWarning;
using trainer::Field;

class CapsLockTest : public QObject
{
    Q_OBJECT

private slots:
    // Each step is what the window learns: the focus coming to the reference
    // ("ref") or the training field ("train") or leaving both ("blur"); the
    // lock from the window system; a key event with the lock before it
    // (0 or 1). After each, what follows: "-" nothing; else where the
    // warning shows (N nowhere, R, T), in lower case where the change is
    // made quietly, the lock having been said.
    void warning_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QStringList>("said");

        const QStringList none;
        QTest::newRow("switched on while a field has the focus") << QStringList{"ref", "lock"} << "Nr" << none;
        QTest::newRow("a field gets the focus with Caps Lock on") << QStringList{"lock", "train"} << "-T" << none;
        QTest::newRow("the warning goes with the focus") << QStringList{"ref", "lock", "train", "ref"} << "NrTR"
                                                         << none;
        QTest::newRow("switched off") << QStringList{"train", "lock", "unlock"} << "Ntn" << none;
        QTest::newRow("the focus leaves the fields") << QStringList{"ref", "lock", "blur"} << "NrN" << none;
        // With no field focused, a change of the lock yields no outcome at all, while a change of
        // focus yields one even when the warning stays hidden: "blur" gives N, not "-".
        QTest::newRow("on away from the fields") << QStringList{"lock", "blur", "unlock", "ref"} << "-N-N" << none;
        QTest::newRow("a lock told again changes nothing") << QStringList{"ref", "lock", "lock"} << "Nr-" << none;
        QTest::newRow("keys: the press locks, its release agrees")
            << QStringList{"ref", "caps-press-0", "caps-release-1"} << "Nr-" << none;
        // The first key-1 finds the lock on and has it said. The press then carries the lock
        // before it, 1, so the lock goes off: "n", with no text. The release still carries 1, and
        // believing it would bring the warning back.
        QTest::newRow("keys: the press unlocks; its release, still locked, tells nothing")
            << QStringList{"ref", "key-1", "caps-press-1", "caps-release-1"} << "Nrn-"
            << QStringList{trainer::texts::capsLockOn()};
        QTest::newRow("keys: another key tells the lock as it is, which nobody has said")
            << QStringList{"train", "key-1", "key-0", "key-1"} << "Ntnt"
            << QStringList{trainer::texts::capsLockOn(), trainer::texts::capsLockOff(), trainer::texts::capsLockOn()};
        QTest::newRow("keys: a press seen twice, as a screen reader's copy comes")
            << QStringList{"ref", "caps-press-0", "caps-press-0"} << "Nr-" << none;
        // The first press records the lock without an outcome, which is why "ref" shows R at once.
        // After "blur", key-1 does the same for "train".
        QTest::newRow("keys away from the fields still tell the lock")
            << QStringList{"caps-press-0", "ref", "caps-press-1", "blur", "key-1", "train"} << "-RnN-T" << none;
    }

    void warning()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, outcomes);
        QFETCH(QStringList, said);
        CapsLockWarning warning;
        QString seen;
        QStringList told;
        for (const auto& step : steps) {
            std::optional<trainer::CapsLockOutcome> outcome;
            // A key step is read by its parts: "caps-release-1" is Caps Lock, let go, with the
            // lock on; "key-0" is another key, pressed, with the lock off.
            if (step == "ref" || step == "train" || step == "blur")
                outcome = warning.setFocus(step == "ref" ? Field::Reference : step == "train" ? Field::Training : Field::None);
            else if (step == "lock" || step == "unlock")
                outcome = warning.setLocked(step == "lock");
            else
                outcome = warning.key(!step.contains("release"), step.startsWith("caps-"), step.endsWith('1'));
            if (!outcome) {
                seen += '-';
                continue;
            }
            const QChar where = outcome->shownIn == Field::Reference ? 'R' : outcome->shownIn == Field::Training ? 'T' : 'N';
            seen += outcome->quietly ? where.toLower() : where;
            if (!outcome->said.isEmpty())
                told << outcome->said;
            // The object's own state must agree with the outcome it has just returned; steps
            // without an outcome don't get here.
            QCOMPARE(outcome->shownIn != Field::None, warning.shown());
        }
        QCOMPARE(seen, outcomes);
        QCOMPARE(told, said);
    }
};

QTEST_APPLESS_MAIN(CapsLockTest)
#include "tst_capslock.moc"
