#pragma once

#include <QValidator>

#include <functional>

// Keeps the reference field to what keys can type into the training field,
// whether typed, pasted or dropped, and refuses an edit that would make it
// longer than the trainer takes, never cutting it short.
//
// The line edit undoes a refused edit with no word to assistive technology,
// which was told of the edit as it went in: it is told of the way back.
class ReferenceValidator final : public QValidator
{
public:
    // refused: called for each edit refused as too long.
    explicit ReferenceValidator(std::function<void()> refused, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

private:
    std::function<void()> m_refused;
    // The text last taken: what the refused edit's undo gives back.
    mutable QString m_taken;
};
