#pragma once

#include "trainer/Key.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <chrono>

namespace trainer {

// The language the program's spoken messages are in: Russian under a
// Russian locale, English under any other. A screen reader picks its voice
// by the locale, and an English voice makes noise of a Russian word.
enum class Speech { Russian, English };
Speech speechFor(const QLocale& locale);

// A duration as a synthesiser says it right: "0 секунд 306 миллисекунд",
// "1 second 5 milliseconds". A time text ("0:306") read aloud is "zero
// colon three hundred and six", with no unit.
QString spokenDuration(std::chrono::milliseconds elapsed, Speech speech);

// The average as the label shows it ("11,66", "2.00", or kNoSpeed), with
// its unit, as one number: "11 целых 66 сотых символа в секунду", "2
// символа в секунду", "11.66 characters per second". A decimal comma
// reaches the synthesiser as a pause between two numbers.
QString spokenSpeed(QStringView shown, Speech speech);

// Where the time went in the list, as a sighted user sees it by the
// selection: "Новое лучшее время", "Место в списке 3", "Такое время уже
// есть в списке", "В список не вошло".
QString spokenPlacing(const Placing& placing, Speech speech);

// A row of the best-times list as a screen reader says it, with its place
// among count rows: "0 секунд 616 миллисекунд, место 2 из 4". Said as
// shown, "0:616" is a bare pair of numbers.
QString spokenEntry(QStringView time, int row, int count, Speech speech);

// What the best-times list says of itself while it has no rows: "Пусто".
// Said once, after its name, where the name alone would leave a person
// listening for rows.
QString spokenEmptyList(Speech speech);

// What a screen reader says of a completed attempt: its time, where it
// went in the list and the average, in words; the labels keep their
// figures.
QString resultAnnouncement(QStringView time, const Placing& placing, QStringView average, Speech speech);

// The figures the labels show, for a screen reader to find again once the
// announcement has passed: "Последний результат. Время 0 секунд 306
// миллисекунд. Средняя скорость …". A label that shows nothing is left out;
// empty when neither shows anything.
QString lastResultSummary(QStringView time, QStringView average, Speech speech);

} // namespace trainer
