/*
 * Strips an edit to its typeable characters, then refuses it whole through the callback or accepts
 * it and remembers the result for a later refusal.
 */
#include "ui/ReferenceValidator.h"

#include "trainer/Trainer.h"

#include <QAccessible>
#include <QLineEdit>

#include <utility>

ReferenceValidator::ReferenceValidator(std::function<void()> refused, QObject* parent)
    : QValidator(parent)
    , m_refused(std::move(refused))
{
}

QValidator::State ReferenceValidator::validate(QString& input, int& pos) const
{
    auto kept = trainer::typeable(input);
    // Counted after stripping, so dropped characters never cause a refusal.
    if (trainer::characterCount(kept) > trainer::kMaxReferenceLength) {
        m_refused();
        // The field holds the edit already, unless this only asks whether it
        // would take it.
        auto* field = qobject_cast<QLineEdit*>(parent());
        if (field && field->text() == input) {
            QAccessibleTextUpdateEvent undone(field, 0, input, m_taken);
            QAccessible::updateAccessibility(&undone);
        }
        return Invalid;
    }
    if (kept.size() != input.size()) {
        // Needs the old input, so it precedes the move: with two of five characters before the
        // cursor dropped, pos goes from 5 to 3.
        pos = int(trainer::typeable(QStringView(input).left(pos)).size());
        input = std::move(kept);
    }
    m_taken = input;
    return Acceptable;
}
