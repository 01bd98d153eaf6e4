#include "Trainer.h"

#include "Speed.h"
#include "TimeText.h"

#include <Qt>

#include <utility>

namespace trainer {

Trainer::Trainer(QString decimalSeparator)
    : m_decimalSeparator(std::move(decimalSeparator))
{
}

bool mistyped(QStringView fieldText, QStringView reference) noexcept
{
    return !reference.startsWith(fieldText);
}

namespace {

constexpr QStringView kBackspace = u"\b";

// Whether a line edit would insert the text: a printable character, a
// formatting one, a private-use one or a whole surrogate pair.
bool insertable(QStringView text) noexcept
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first.isPrint() || first.category() == QChar::Other_Format || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

} // namespace

QString resultAnnouncement(QStringView time, QStringView average)
{
    auto message = QString::fromUtf8("Время %1. ").arg(time);
    // The average has two decimals, unless there is none to give.
    if (average == QStringView(kNoSpeed))
        return message + QString::fromUtf8("Средняя скорость %1.").arg(average);
    return message + QString::fromUtf8("Средняя скорость %1 символа в секунду.").arg(average);
}

QString typeable(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView rest = text.sliced(i);
        const auto category = rest.front().category();
        if (!insertable(rest) || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            continue;
        const qsizetype length = rest.front().isHighSurrogate() ? 2 : 1;
        kept += rest.left(length);
        i += length - 1;
    }
    return kept;
}

KeyOutcome Trainer::E2_Key(const Key& key, QStringView fieldText, QStringView reference)
{
    if (E2_KeyDown(key.code)) {
        StartTick.reset();
        return {KeyFate::Empty, {}};
    }
    // AltGr reaches us as no modifier (or a group switch), never as these.
    if (key.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        const bool fieldWouldInsert = insertable(key.text) && (key.modifiers & (Qt::AltModifier | Qt::MetaModifier));
        return {fieldWouldInsert ? KeyFate::KeepOut : KeyFate::Pass, {}};
    }
    if (key.code == Qt::Key_Backspace) {
        // In the empty field it changes nothing, so it starts nothing.
        if (fieldText.isEmpty())
            return {KeyFate::Pass, {}};
        return E2_KeyPress(fieldText, kBackspace, reference, key.tick);
    }
    if (!insertable(key.text))
        return {KeyFate::Pass, {}};
    return E2_KeyPress(fieldText, key.text, reference, key.tick);
}

KeyOutcome Trainer::E2_KeyPress(QStringView fieldText, QStringView typed, QStringView reference,
                                std::optional<Tick> now)
{
    // The first key of an attempt only starts the clock.
    if (fieldText.isEmpty()) {
        StartTick = now;
        return {KeyFate::Type, {}};
    }
    if (fieldText.size() + typed.size() != reference.size() || mistyped(fieldText, reference)
        || !reference.endsWith(typed))
        return {KeyFate::Type, {}};

    const auto start = std::exchange(StartTick, std::nullopt);
    if (!start || !now)
        return {KeyFate::Untimed, {}};
    StopTick = *now;
    auto time = timeText(elapsedBetween(*start, StopTick));
    LBTopResult.insert(time);
    return {KeyFate::Complete, std::move(time)};
}

void Trainer::E2_Change(QStringView fieldText)
{
    if (fieldText.isEmpty())
        StartTick.reset();
}

bool Trainer::E2_KeyDown(int key) noexcept
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void Trainer::E1_Enter(QStringView reference)
{
    SavedReference = reference.toString();
}

void Trainer::E1_Exit(QStringView reference)
{
    if (reference != SavedReference)
        LBTopResult.clear();
    SavedReference = reference.toString();
}

QString Trainer::AvgSpeed(QStringView reference) const
{
    return averageSpeed(LBTopResult.entries(), reference.size(), m_decimalSeparator);
}

} // namespace trainer
