#pragma once

#include "BestTimes.h"
#include "Tick.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace trainer {

// The state and decisions behind the two fields: the window hands in the
// texts, the typed characters and their ticks, and shows what comes back.
class Trainer
{
public:
    explicit Trainer(QString decimalSeparator);

    // A key press in the training field, before its text is applied. typed is
    // the text the key produces (one or more UTF-16 code units, control
    // characters included); it is appended at the end of fieldText whatever
    // the caret, and a match with the reference completes the attempt: the
    // result is then its time text, already in the list. The window keeps
    // the completing key out of the field and empties the field.
    std::optional<QString> E2_KeyPress(QStringView fieldText, QStringView typed, QStringView reference, Tick now);

    // Whether a key going down in the training field empties it.
    [[nodiscard]] static bool E2_KeyDown(int key) noexcept;

    void E1_Enter(QStringView reference);
    // Leaving the reference field with a changed text empties the list; the
    // time and average shown stay as they were.
    void E1_Exit(QStringView reference);

    QString AvgSpeed(QStringView reference) const;

    BestTimes& bestTimes() noexcept { return LBTopResult; }
    const BestTimes& bestTimes() const noexcept { return LBTopResult; }

    const QString& savedReference() const noexcept { return SavedReference; }
    Tick startTick() const noexcept { return StartTick; }
    Tick stopTick() const noexcept { return StopTick; }

private:
    QString SavedReference;
    Tick StartTick = 0;
    Tick StopTick = 0;
    BestTimes LBTopResult;
    QString m_decimalSeparator;
};

} // namespace trainer
