/*
 * Turns the program's arguments into the text and exit code to print, or into nothing when the
 * window should open. The texts lie in one table for each language, with the same placeholders,
 * and the parser's findings are looked at in a fixed order: help, version, then, in a strict call,
 * unknown options and stray arguments. Nothing is printed here and the process is not ended here;
 * both are left to the caller.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace {

// Both tables fill these fields by position, and adjacent literals join into one string, so the
// commas between literals decide which field a text lands in.
struct Texts
{
    const char* usage;
    const char* help;
    const char* version;
    const char* unknownOption;
    const char* unexpectedArgument;
};

constexpr Texts kRussian{
    "Использование: %1 [параметры]\n"
    "Тренажёр скорости набора паролей: наберите эталонную строку, затем\n"
    "повторяйте её в тренажерном поле; каждый точный повтор засекается.\n"
    "\n"
    "Параметры:\n",
    "  -h, --help     показать эту справку и выйти\n"
    "  -v, --version  показать версию и выйти\n",
    "%1 %2\n",
    "%1: неизвестный параметр «%2»\n",
    "%1: лишний аргумент «%2»\n",
};

constexpr Texts kEnglish{
    "Usage: %1 [options]\n"
    "A typing-speed trainer for passwords: type a reference text, then type\n"
    "it again in the training field; every exact re-typing is timed.\n"
    "\n"
    "Options:\n",
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n",
    "%1 %2\n",
    "%1: unknown option '%2'\n",
    "%1: unexpected argument '%2'\n",
};

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The argument that named an option, as it was typed: "--name=value", "-n".
QString asTyped(const QStringList& arguments, const QString& option)
{
    for (const auto& argument : arguments.mid(1)) {
        // For "--bogus=1" this leaves "bogus=1", which is cut at the equals sign to "bogus".
        // Without one, indexOf gives -1 and left(-1) keeps the whole name.
        const auto name = QStringView(argument).sliced(argument.startsWith(u"--") ? 2 : 1);
        if (argument.startsWith(u'-') && name.left(name.indexOf(u'=')) == option)
            return argument;
    }
    return option;
}

} // namespace

std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments, const QLocale& locale, bool strict)
{
    const Texts& texts = locale.language() == QLocale::Russian ? kRussian : kEnglish;
    const QString name = QStringLiteral(APP_NAME);
    const QString usage = text(texts.usage).arg(name) + text(texts.help);

    QCommandLineParser parser;
    // Makes "-help" the long option "help" instead of the four short ones h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // parse() reports failure by its result and leaves the process running, where process() would
    // print and exit by itself.
    const bool understood = parser.parse(arguments);

    // Looked up before any error, so "-style Fusion --help" still gets the help although "style"
    // is unknown to this parser.
    if (parser.isSet(help))
        return CommandLineAnswer{0, usage, {}};
    if (parser.isSet(version))
        return CommandLineAnswer{0, text(texts.version).arg(name, QStringLiteral(APP_VERSION)), {}};
    if (!strict)
        return std::nullopt;
    // parse() can also fail with no unknown name to show, and constFirst() needs a list that is
    // not empty.
    if (!understood && !parser.unknownOptionNames().isEmpty())
        return CommandLineAnswer{2, {}, text(texts.unknownOption).arg(name, asTyped(arguments, parser.unknownOptionNames().constFirst())) + usage};
    if (!parser.positionalArguments().isEmpty())
        return CommandLineAnswer{2, {}, text(texts.unexpectedArgument).arg(name, parser.positionalArguments().constFirst()) + usage};
    return std::nullopt;
}
