#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// What the program answers on its command line instead of opening the
// window: its usage, its version, or the usage after an error.
struct CommandLineAnswer
{
    int exitCode = 0;
    QString out; // for standard output
    QString err; // for standard error
};

// arguments: the program's name first. Qt's own options (-style, -platform)
// are taken out only when the application object is made, which needs the
// display, so help and the version are answered before (strict false,
// anything unknown is left alone) and unknown options after (strict true).
// None: go on and open the window. The texts are in Russian for a Russian
// locale and in English otherwise.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments, const QLocale& locale, bool strict);
