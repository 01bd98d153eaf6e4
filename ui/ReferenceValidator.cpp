#include "ReferenceValidator.h"

#include "Trainer.h"

#include <utility>

ReferenceValidator::ReferenceValidator(std::function<void()> refused, QObject* parent)
    : QValidator(parent)
    , m_refused(std::move(refused))
{
}

QValidator::State ReferenceValidator::validate(QString& input, int& pos) const
{
    auto kept = trainer::typeable(input);
    if (trainer::characterCount(kept) > trainer::kMaxReferenceLength) {
        m_refused();
        return Invalid;
    }
    if (kept.size() != input.size()) {
        pos = int(trainer::typeable(QStringView(input).left(pos)).size());
        input = std::move(kept);
    }
    return Acceptable;
}
