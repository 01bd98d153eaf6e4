#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace trainer {

inline constexpr auto kNoSpeed = u"0 c/s";

// The mean of the per-entry speeds, in characters per second, for a
// reference of referenceLength characters (as characterCount counts them),
// as a text with two decimals and the given decimal separator. Entries of
// zero duration have no speed and are left out; with none left the result
// is kNoSpeed.
QString averageSpeed(const QStringList& entries, qsizetype referenceLength, QStringView decimalSeparator);

// Fixed point with two decimals, correctly rounded, no digit grouping.
QString fixedTwoDecimals(double value, QStringView decimalSeparator);

} // namespace trainer
