/*
 * Averages the speeds of the listed times and formats the result for the label. Each entry is
 * parsed back to a duration, and the sum is divided only by the entries that counted.
 */
#include "trainer/Speed.h"

#include "trainer/TimeText.h"

#include <cassert>

namespace trainer {

QString averageSpeed(const QStringList& entries, qsizetype referenceLength, QStringView decimalSeparator)
{
    double sum = 0.0;
    int counted = 0;
    for (const auto& entry : entries) {
        const auto duration = parseTimeText(entry);
        assert(duration && "the list holds only time texts");
        if (!duration || duration->count() == 0)
            continue;
        // For 10 characters, 2000 ms gives 5.0 and 1000 ms gives 10.0. Averaging the speeds gives
        // 7.50; total characters over total time would give 6.67.
        sum += static_cast<double>(referenceLength) / static_cast<double>(duration->count()) * 1000.0;
        ++counted;
    }
    if (counted == 0)
        return QString::fromUtf16(kNoSpeed);
    return fixedTwoDecimals(sum / counted, decimalSeparator);
}

QString fixedTwoDecimals(double value, QStringView decimalSeparator)
{
    // QString::number is locale-free (always '.', never grouped) and rounds
    // the double's exact value correctly.
    auto text = QString::number(value, 'f', 2);
    const auto point = text.lastIndexOf(u'.');
    assert(point >= 0);
    text.replace(point, 1, decimalSeparator.toString());
    return text;
}

} // namespace trainer
