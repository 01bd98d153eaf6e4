#pragma once

#include "trainer/Tick.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

namespace trainer {

inline constexpr QChar kTimeSeparator = u':';

// "<whole seconds>:<milliseconds>", the seconds without leading zeros and
// the milliseconds always in three digits ("1:088", "0:005"). Minutes stay
// in the seconds part, so that reading the text back gives the same duration.
QString timeText(Milliseconds elapsed);

// The duration a time text stands for (seconds * 1000 + milliseconds), or
// nothing when the text is not one.
std::optional<std::chrono::milliseconds> parseTimeText(QStringView text);

} // namespace trainer
