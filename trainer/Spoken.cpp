/*
 * Turns times, speeds and list places into English or Russian text meant to be read aloud. Whole
 * announcements are filled in from shorter phrases, and numbers with nouns come from counted(),
 * which picks the noun form each number calls for. Times and speeds arrive as their displayed text
 * and are read back into numbers here, so a change to either display format has to be matched in
 * this code. No state is kept between calls.
 */
#include "trainer/Spoken.h"

#include "trainer/Speed.h"
#include "trainer/TimeText.h"

#include <QStringList>

#include <array>
#include <cstdint>

namespace trainer {

namespace {

// A Russian noun's forms after a number: one (1, 21), few (2, 3, 4, 22)
// and many (0, 5, 11, 12); whether it is feminine. English has one and
// other.
struct Noun
{
    std::array<const char*, 3> russian;
    bool feminine;
    std::array<const char*, 2> english;
};

constexpr Noun kSecond{{"секунда", "секунды", "секунд"}, true, {"second", "seconds"}};
constexpr Noun kMillisecond{{"миллисекунда", "миллисекунды", "миллисекунд"}, true, {"millisecond", "milliseconds"}};
constexpr Noun kCharacter{{"символ", "символа", "символов"}, false, {"character", "characters"}};
// Used for Russian fractions alone, so the English forms stay empty: 1,02 is spoken as "одна целая
// две сотых символа".
constexpr Noun kWhole{{"целая", "целых", "целых"}, true, {"", ""}};
constexpr Noun kHundredth{{"сотая", "сотых", "сотых"}, true, {"", ""}};

// Returns the index into Noun::russian. The last two digits are checked because the teens break
// the last-digit rule: 21 gives 0 and 22 gives 1, but 11 and 12 both give 2.
std::size_t russianForm(std::uint64_t n)
{
    const auto last = n % 10;
    const auto lastTwo = n % 100;
    if (last == 1 && lastTwo != 11)
        return 0;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return 1;
    return 2;
}

// espeak-ng reads digits as masculine: "1 секунда" comes out "один
// секунда". A final one or two before a feminine noun is written out.
QString russianNumber(std::uint64_t n, bool feminine)
{
    const auto last = n % 10;
    // The last test finds 10 to 19, which are single words in speech: 12 stays in digits, while 22
    // becomes "20 две" and a bare 2 just "две".
    if (!feminine || (last != 1 && last != 2) || n % 100 / 10 == 1)
        return QString::number(n);
    const auto word = QString::fromUtf8(last == 1 ? "одна" : "две");
    const auto rest = n - last;
    return rest == 0 ? word : QString::number(rest) + u' ' + word;
}

QString counted(std::uint64_t n, const Noun& noun, Speech speech)
{
    if (speech == Speech::English)
        return QString::number(n) + u' ' + QString::fromUtf8(noun.english[n == 1 ? 0 : 1]);
    return russianNumber(n, noun.feminine) + u' ' + QString::fromUtf8(noun.russian[russianForm(n)]);
}

} // namespace

Speech speechFor(const QLocale& locale)
{
    return locale.language() == QLocale::Russian ? Speech::Russian : Speech::English;
}

QString spokenDuration(std::chrono::milliseconds elapsed, Speech speech)
{
    // The cast is unsigned, so a negative duration would become a huge count. Minutes are not
    // split off: 65432 ms is 65 seconds 432 milliseconds.
    const auto ms = static_cast<std::uint64_t>(elapsed.count());
    return counted(ms / 1000, kSecond, speech) + u' ' + counted(ms % 1000, kMillisecond, speech);
}

QString spokenSpeed(QStringView shown, Speech speech)
{
    const auto perSecond = QString::fromUtf8(speech == Speech::Russian ? " в секунду" : " per second");
    // Two decimals after a separator, whichever the locale's is.
    bool wholeOk = false;
    bool fractionOk = false;
    // Expects digits, a separator of one character and two digits: "12,05" gives 12 and 5. Three
    // characters or fewer leave both flags false.
    const auto whole = shown.size() > 3 ? shown.first(shown.size() - 3).toULongLong(&wholeOk) : 0;
    const auto fraction = shown.size() > 3 ? shown.last(2).toULongLong(&fractionOk) : 0;
    // Text that does not parse is spoken as zero characters per second.
    if (!wholeOk || !fractionOk || shown == QStringView(kNoSpeed))
        return counted(0, kCharacter, speech) + perSecond;
    if (fraction == 0)
        return counted(whole, kCharacter, speech) + perSecond;
    // The fraction is padded to two digits, or 12.05 would be read as "12.5".
    if (speech == Speech::English)
        return QStringLiteral("%1.%2 %3").arg(whole).arg(fraction, 2, 10, QChar(u'0')).arg(
                   QString::fromUtf8(kCharacter.english[1]))
            + perSecond;
    // A number with a fraction takes the genitive singular: "символа".
    return counted(whole, kWhole, speech) + u' ' + counted(fraction, kHundredth, speech) + u' '
        + QString::fromUtf8(kCharacter.russian[1]) + perSecond;
}

QString spokenPlacing(const Placing& placing, Speech speech)
{
    const bool russian = speech == Speech::Russian;
    // Tested before the place, so an equal time in row 0 is not announced as a new best.
    if (placing.equal)
        return QString::fromUtf8(russian ? "Такое время уже есть в списке" : "Equal to a listed time");
    if (placing.place < 0)
        return QString::fromUtf8(russian ? "В список не вошло" : "Not in the list");
    if (placing.place == 0)
        return QString::fromUtf8(russian ? "Новое лучшее время" : "A new best time");
    return QString::fromUtf8(russian ? "Место в списке %1" : "Place %1 in the list").arg(placing.place + 1);
}

QString spokenEntry(QStringView time, int row, int count, Speech speech)
{
    // An unreadable time is spoken as zero seconds and zero milliseconds.
    const auto elapsed = parseTimeText(time).value_or(std::chrono::milliseconds{0});
    // Only commas and full stops: a synthesiser's symbol tables read out
    // most other marks by name.
    const auto entry = QString::fromUtf8(speech == Speech::Russian ? "%1, место %2 из %3" : "%1, place %2 of %3");
    return entry.arg(spokenDuration(elapsed, speech), QString::number(row + 1), QString::number(count));
}

QString spokenEmptyList(Speech speech)
{
    return QString::fromUtf8(speech == Speech::Russian ? "Пусто" : "Empty");
}

QString resultAnnouncement(QStringView time, const Placing& placing, QStringView average, Speech speech)
{
    const auto elapsed = parseTimeText(time).value_or(std::chrono::milliseconds{0});
    const auto message = QString::fromUtf8(speech == Speech::Russian ? "Время %1. %2. Средняя скорость %3."
                                                                      : "Time %1. %2. Average speed %3.");
    // A single arg() call fills all markers in one pass, so inserted text is never searched for
    // markers.
    return message.arg(spokenDuration(elapsed, speech), spokenPlacing(placing, speech), spokenSpeed(average, speech));
}

QString lastResultSummary(QStringView time, QStringView average, Speech speech)
{
    const bool russian = speech == Speech::Russian;
    QStringList parts;
    // Unlike resultAnnouncement(), an unreadable time drops its sentence, as an empty average
    // does; with neither, the result is empty.
    if (const auto elapsed = parseTimeText(time))
        parts << QString::fromUtf8(russian ? "Последний результат. Время %1." : "Last result. Time %1.")
                     .arg(spokenDuration(*elapsed, speech));
    if (!average.isEmpty())
        parts << QString::fromUtf8(russian ? "Средняя скорость %1." : "Average speed %1.")
                     .arg(spokenSpeed(average, speech));
    return parts.join(u' ');
}

} // namespace trainer
