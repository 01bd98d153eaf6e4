/*
 * Runs LogFilter over warnings of Qt's accessibility bridge and settles whether each kind is
 * printed never, once or always. The table test offers a message twice to one filter and compares
 * both answers. The second test sends several messages through a single filter, because what was
 * already printed is remembered in the object. Severity, category and text together decide the
 * outcome.
 */
#include "ui/LogFilter.h"

#include <QTest>

// What the program prints of the messages Qt hands it, in the words Qt's
// accessibility bridge uses.
class LogFilterTest : public QObject
{
    Q_OBJECT

private:
    static QString lateAnswer()
    {
        // Raw strings keep the inner quotes and the double space exactly; the adjacent pieces join
        // into one text with no line break in it.
        return QStringLiteral(R"(QSpiApplication::keyEventError  "org.freedesktop.DBus.Error.NoReply" "Did not )"
                              R"(receive a reply. Possible causes include: the remote application did not send a )"
                              R"(reply, the message bus security policy blocked the reply, the reply timeout )"
                              R"(expired, or the network connection was broken.")");
    }

    static QString lostBus()
    {
        return QStringLiteral(R"(QSpiApplication::keyEventError  "org.freedesktop.DBus.Error.Disconnected" )"
                              R"("Not connected to D-Bus server")");
    }

private slots:
    void printsWhatTellsSomething_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("message");
        // The answers expected from passes() at the first and second offer: {true, false} means
        // printed once, then held back.
        QTest::addColumn<QList<bool>>("printed");

        const QList<bool> never{false, false};
        const QList<bool> once{true, false};
        const QList<bool> always{true, true};
        QTest::newRow("a key answered late") << int(QtWarningMsg) << QByteArray("default") << lateAnswer() << never;
        QTest::newRow("an answer after it")
            << int(QtWarningMsg) << QByteArray("default")
            << QStringLiteral("QSpiApplication::notifyKeyboardListenerCallback with no queued key called") << never;
        QTest::newRow("the bus lost, at every key")
            << int(QtWarningMsg) << QByteArray("default") << lostBus() << once;
        QTest::newRow("the bridge's bus error")
            << int(QtWarningMsg) << QByteArray("default")
            << QStringLiteral(R"(Accessibility encountered a DBus error: QDBusError("org.freedesktop.DBus.Error.)"
                              R"(ServiceUnknown", "The name is not activatable"))")
            << once;
        QTest::newRow("another warning") << int(QtWarningMsg) << QByteArray("default")
                                         << QStringLiteral("QWidget::repaint: Recursive repaint detected") << always;
        // The text is that of the first row, which is never printed. Only the category differs, so
        // this row fails if the filter goes by the words alone.
        QTest::newRow("the same words in a category of its own")
            << int(QtWarningMsg) << QByteArray("qt.accessibility.atspi") << lateAnswer() << always;
        QTest::newRow("a critical message") << int(QtCriticalMsg) << QByteArray("default") << lostBus() << always;
    }

    // Each message twice, as a key and the next bring it.
    void printsWhatTellsSomething()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, message);
        QFETCH(QList<bool>, printed);
        // Each row needs its own filter: one that had already met lostBus() would answer false
        // here at the first offer.
        LogFilter filter;
        QList<bool> passed;
        for (int i = 0; i < printed.size(); ++i)
            passed << filter.passes(QtMsgType(type), category.constData(), message);
        QCOMPARE(passed, printed);
    }

    // Printed once is once a kind: another lost bus after the first still
    // prints.
    void printsEachOfTheBridgesWarningsOnce()
    {
        LogFilter filter;
        QVERIFY(filter.passes(QtWarningMsg, "default", lostBus()));
        const QString other = QStringLiteral(R"(QSpiApplication::keyEventError  "org.freedesktop.DBus.Error.)"
                                             R"(ServiceUnknown" "The name org.a11y.atspi.Registry was not provided")");
        QVERIFY(filter.passes(QtWarningMsg, "default", other));
        QVERIFY(!filter.passes(QtWarningMsg, "default", lostBus()));
        // This shares its opening words with the lost bus but names NoReply, so it is held back at
        // its very first offer.
        QVERIFY(!filter.passes(QtWarningMsg, "default", lateAnswer()));
    }
};

QTEST_APPLESS_MAIN(LogFilterTest)
#include "tst_logfilter.moc"
