#include "trainer/TimeText.h"

#include <algorithm>

namespace trainer {

QString timeText(Milliseconds elapsed)
{
    const auto ms = elapsed.count();
    // The milliseconds always in three digits: read as a decimal fraction,
    // "1:88" would be 1.88 s where 1.088 s went.
    return QString::number(ms / 1000) + kTimeSeparator + QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

std::optional<std::chrono::milliseconds> parseTimeText(QStringView text)
{
    const auto colon = text.indexOf(kTimeSeparator);
    if (colon < 0)
        return std::nullopt;
    const auto isPlainNumber = [](QStringView part) {
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
    };
    const auto seconds = text.first(colon);
    const auto millis = text.sliced(colon + 1);
    if (!isPlainNumber(seconds) || !isPlainNumber(millis))
        return std::nullopt;
    bool secondsOk = false;
    bool millisOk = false;
    const auto s = seconds.toLongLong(&secondsOk);
    const auto z = millis.toLongLong(&millisOk);
    // Bounded so that s * 1000 + z cannot overflow.
    constexpr long long kMaxSeconds = 1'000'000'000'000LL;
    if (!secondsOk || !millisOk || s > kMaxSeconds || z > kMaxSeconds)
        return std::nullopt;
    // The second part may exceed 999 and is simply added: "1:1500" reads as 2500 ms.
    return std::chrono::milliseconds{s * 1000 + z};
}

} // namespace trainer
