/*
 * Asks the kernel before and after the call: the process must start dumpable, and end undumpable
 * with both core limits at zero.
 */
#include "app/CoreDumps.h"

#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>

class CoreDumpsTest : public QObject
{
    Q_OBJECT

private slots:
    void noCoreDumpCanBeWritten()
    {
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
        QVERIFY(disableCoreDumps());

        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        rlimit core{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
        QCOMPARE(core.rlim_cur, rlim_t{0});
        QCOMPARE(core.rlim_max, rlim_t{0});
    }
};

QTEST_GUILESS_MAIN(CoreDumpsTest)
#include "tst_coredumps.moc"
