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

std::optional<QString> Trainer::E2_KeyPress(QStringView fieldText, QStringView typed, QStringView reference,
                                            Tick now)
{
    if (typed.isEmpty())
        return std::nullopt; // a key without text types nothing
    // The first key of an attempt only starts the clock.
    if (fieldText.isEmpty()) {
        StartTick = now;
        return std::nullopt;
    }
    if (fieldText.size() + typed.size() != reference.size() || !reference.startsWith(fieldText)
        || !reference.endsWith(typed))
        return std::nullopt;

    StopTick = now;
    auto time = timeText(elapsedBetween(StartTick, StopTick));
    LBTopResult.insert(time);
    return time;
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
}

QString Trainer::AvgSpeed(QStringView reference) const
{
    return averageSpeed(LBTopResult.entries(), reference.size(), m_decimalSeparator);
}

} // namespace trainer
