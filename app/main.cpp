#include "app/CommandLine.h"
#include "app/CoreDumps.h"
#include "ui/Application.h"
#include "ui/LogFilter.h"
#include "ui/uMain.h"

#include <QByteArray>
#include <QTextStream>

#include <cstdio>

namespace {

int answer(const CommandLineAnswer& answer)
{
    QTextStream(stdout) << answer.out;
    QTextStream(stderr) << answer.err;
    return answer.exitCode;
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything is typed: a crash must never leave the password on disk.
    if (!disableCoreDumps())
        std::fputs("password-typing-trainer: could not switch core dumps off; a crash may write what was typed to "
                   "disk\n",
                   stderr);
    // Help and the version need no display.
    if (const auto early = answerCommandLine(argumentsOf(argc, argv), QLocale(), false))
        return answer(*early);
    LogFilter::install();
    // Qt's GTK platform theme starts GTK, whose own accessibility bridge
    // would list this program a second time, empty, beside Qt's.
    qputenv("NO_AT_BRIDGE", "1");
    Application app(argc, argv);
    if (const auto late = answerCommandLine(QCoreApplication::arguments(), QLocale(), true))
        return answer(*late);
    TfMain fMain;
    // The icon once the window is made: Qt sends the icon of a window made
    // with one to the X server twice, converting every size each time.
    fMain.winId();
    app.setWindowIcon(applicationIcon());
    fMain.show();
    return app.exec();
}
