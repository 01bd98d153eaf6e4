/*
 * Feeds a Rejoin object scripted events and compares its reply after each one with an expected
 * list. Qt Test fills a table from each _data slot, then runs the slot of the matching name once
 * per row, and each run starts from a fresh Rejoin. One table checks when to ask, join or wait;
 * the other checks when a change of the registry's owner means embedding again. The order of steps
 * within a row matters, because earlier steps decide what later ones return.
 */
#include "trainer/Rejoin.h"

#include <QTest>

using trainer::Rejoin;
using namespace std::chrono_literals;

class RejoinTest : public QObject
{
    Q_OBJECT

private slots:
    // Each step is what the watcher learns: the bus "lost", the launcher's
    // answer ("answer:" and the address, none after the colon), "failed"
    // (no answer, or the bus named could not be joined), "joined". After
    // each, what to do: "-" nothing, "ask", "join", or the wait before
    // asking again in milliseconds.
    void rejoin_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("outcomes");

        QTest::newRow("a lost bus is asked for and the new one joined")
            << QStringList{"lost", "answer:unix:path=/run/bus,guid=2", "joined"} << QStringList{"ask", "join", "-"};
        QTest::newRow("a bus lost again while asking is asked for once")
            << QStringList{"lost", "lost"} << QStringList{"ask", "-"};
        // The empty address counts as a failed attempt: it gets the same first wait, 50, as
        // "failed" does below.
        QTest::newRow("no address: asked again a little later")
            << QStringList{"lost", "answer:"} << QStringList{"ask", "50"};
        // Doubling from 50 gives 3200 at the seventh failure; the eighth would be 6400, so it is
        // cut to 5000 and stays there.
        QTest::newRow("each failure waits twice as long, up to five seconds")
            << QStringList{"lost", "failed", "failed", "failed", "failed", "failed", "failed", "failed", "failed",
                           "failed"}
            << QStringList{"ask", "50", "100", "200", "400", "800", "1600", "3200", "5000", "5000"};
        QTest::newRow("a bus that would not be joined is asked for again")
            << QStringList{"lost", "answer:unix:path=/run/bus,guid=1", "failed", "answer:unix:path=/run/bus,guid=2"}
            << QStringList{"ask", "join", "50", "join"};
        // Without the reset by "joined", the last failure would wait 200 instead of 50.
        QTest::newRow("once joined, the next loss starts from a short wait")
            << QStringList{"lost", "failed", "failed", "answer:x", "joined", "lost", "failed"}
            << QStringList{"ask", "50", "100", "join", "-", "ask", "50"};
        QTest::newRow("nothing lost: a stray answer or failure does nothing")
            << QStringList{"answer:x", "failed"} << QStringList{"-", "-"};
    }

    void rejoin()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, outcomes);
        Rejoin rejoin;
        QStringList seen;
        for (const auto& step : steps) {
            // Stays Nothing for "joined", which gives no next step, so that step still adds a "-"
            // and both lists keep equal length.
            Rejoin::Step next = Rejoin::Step::Nothing;
            if (step == "lost")
                next = rejoin.lost();
            else if (step == "failed")
                next = rejoin.failed();
            else if (step == "joined")
                rejoin.joined();
            else
                next = rejoin.answered(step.section(':', 1));
            switch (next) {
            case Rejoin::Step::Nothing:
                seen << "-";
                break;
            case Rejoin::Step::Ask:
                seen << "ask";
                break;
            case Rejoin::Step::Join:
                seen << "join";
                break;
            case Rejoin::Step::AskLater:
                // Read at once, before a later step can change the wait.
                seen << QString::number(rejoin.wait().count());
                break;
            }
        }
        QCOMPARE(seen, outcomes);
    }

    // Owner changes of the registry's name, "old>new" with "" for none,
    // and "lost"/"joined" for the bus; whether each change has the program
    // embedded again.
    void registry_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("embeds");

        QTest::newRow("a registry first up has the program from the bridge") << QStringList{">:1.2"} << "-";
        QTest::newRow("a registry that went and came back") << QStringList{":1.2>", ">:1.7"} << "-E";
        // A direct handover, with no moment without an owner, embeds at once.
        QTest::newRow("another registry takes over the name") << QStringList{":1.2>:1.7"} << "E";
        QTest::newRow("each comeback, every time") << QStringList{":1.2>", ">:1.7", ":1.7>", ">:1.9"} << "-E-E";
        QTest::newRow("a registry that comes back with the bus lost waits for the new bus's bridge")
            << QStringList{"lost", ":1.2>", ">:1.7"} << "---";
        // The loss before "joined" is forgotten: the same owner changes without the bus steps
        // would end in "E".
        QTest::newRow("on a new bus, its first registry has the program from the new bridge")
            << QStringList{":1.2>", "lost", "joined", ">:1.3"} << "----";
    }

    void registry()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, embeds);
        Rejoin rejoin;
        QString seen;
        for (const auto& step : steps) {
            if (step == "lost") {
                rejoin.lost();
                seen += '-';
            } else if (step == "joined") {
                rejoin.joined();
                seen += '-';
            } else {
                // ":1.2>" splits into ":1.2" and an empty new owner, ">:1.7" into an empty old
                // owner and ":1.7".
                seen += rejoin.registryOwnerChanged(step.section('>', 0, 0), step.section('>', 1)) ? 'E' : '-';
            }
        }
        QCOMPARE(seen, embeds);
    }
};

QTEST_APPLESS_MAIN(RejoinTest)
#include "tst_rejoin.moc"
