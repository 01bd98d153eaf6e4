/*
 * Runs the command-line answers as a table: each row gives arguments, a language and strictness,
 * and the exit code and the beginnings of both outputs that must come back. The rows leave out the
 * program's name, which the test puts in front. An exit code of -1 stands for no answer.
 */
#include "app/CommandLine.h"

#include <QTest>

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<int>("exitCode"); // -1: no answer, the window opens
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        // Just the first line of the usage, enough to tell which language was chosen. The test
        // compares beginnings, so the rest of the help can change without touching the rows.
        const QString usage = "Usage: password-typing-trainer [options]\n";
        const QString russianUsage = QString::fromUtf8("Использование: password-typing-trainer [параметры]\n");
        const QString version = "password-typing-trainer " APP_VERSION "\n";

        QTest::newRow("nothing") << QStringList{} << "en" << true << -1 << "" << "";
        QTest::newRow("--help") << QStringList{"--help"} << "en" << false << 0 << usage << "";
        QTest::newRow("-h, in Russian") << QStringList{"-h"} << "ru" << false << 0 << russianUsage << "";
        QTest::newRow("-help") << QStringList{"-help"} << "en" << false << 0 << usage << "";
        QTest::newRow("--version") << QStringList{"--version"} << "en" << false << 0 << version << "";
        QTest::newRow("-v, in Russian") << QStringList{"-v"} << "ru" << false << 0 << version << "";
        // "-style" is unknown to the parser and "Fusion" looks like a stray argument, yet neither
        // may hide the help.
        QTest::newRow("help among Qt's own options") << QStringList{"-style", "Fusion", "--help"} << "en" << false
                                                     << 0 << usage << "";
        // The same arguments without help give no answer while strict is false, so they are left
        // for the application object.
        QTest::newRow("Qt's own options are Qt's to take") << QStringList{"-style", "Fusion"} << "en" << false << -1
                                                          << "" << "";
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << "en" << true << 2 << ""
                                           << "password-typing-trainer: unknown option '--bogus'\n" + usage;
        // The parser names this option "bogus"; the message must show it as it was typed, dashes
        // and value included.
        QTest::newRow("an unknown option with a value") << QStringList{"--bogus=1"} << "en" << true << 2 << ""
                                                        << "password-typing-trainer: unknown option '--bogus=1'\n"
                                                               + usage;
        QTest::newRow("an unknown option, in Russian")
            << QStringList{"-x"} << "ru" << true << 2 << ""
            << QString::fromUtf8("password-typing-trainer: неизвестный параметр «-x»\n") + russianUsage;
        QTest::newRow("an argument") << QStringList{"notes.txt"} << "en" << true << 2 << ""
                                     << "password-typing-trainer: unexpected argument 'notes.txt'\n" + usage;
        // The option takes no value, so parsing fails, but help is set all the same and is looked
        // up before the errors, even in a strict call.
        QTest::newRow("help with a value is still help") << QStringList{"--help=yes"} << "en" << true << 0 << usage
                                                         << "";
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(bool, strict);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The parser takes the first argument for the program's name and skips it; without this
        // line the row's first argument would be lost.
        arguments.prepend("password-typing-trainer");

        const auto answer = answerCommandLine(arguments, QLocale(language), strict);
        // The rows' real exit codes are 0 and 2, so a negative one is free to mean that the window
        // opens.
        QCOMPARE(answer.has_value(), exitCode >= 0);
        if (!answer)
            return;
        QCOMPARE(answer->exitCode, exitCode);
        // The usage goes on with the options; its first lines tell enough.
        QCOMPARE(answer->out.left(out.size()), out);
        QCOMPARE(answer->err.left(err.size()), err);
        // An empty expected text is a beginning of anything, so the comparisons above would let
        // unwanted output through. These two ask that output be there exactly where the row has
        // some.
        QCOMPARE(answer->out.isEmpty(), out.isEmpty());
        QCOMPARE(answer->err.isEmpty(), err.isEmpty());
    }
};

// Runs without an application object, the state in which main() asks for help and the version.
QTEST_APPLESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
