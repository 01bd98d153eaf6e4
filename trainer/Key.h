#pragma once

#include "Tick.h"

#include <QString>
#include <QStringView>
#include <Qt>

#include <optional>

namespace trainer {

// A key as the window system delivers it to the training field. An input
// method's commit is a key with no code and no modifiers.
struct Key
{
    int code = 0; // a Qt::Key
    Qt::KeyboardModifiers modifiers;
    QStringView text;
    std::optional<Tick> tick; // none: when the key came is unknown
};

// What the window does with a key.
enum class KeyFate {
    Type,     // typing: the field applies it as usual (Backspace deletes)
    Pass,     // not typing (navigation, a shortcut): the field handles it
    KeepOut,  // neither typed nor handled: the field never sees it
    Empty,    // kept out, and the field is emptied
    Complete, // the attempt is complete: kept out, the field emptied
    Untimed,  // complete, but it had no timed start: kept out, the field
              // emptied, and no time recorded
};

struct KeyOutcome
{
    KeyFate fate = KeyFate::Pass;
    QString time; // the completed attempt's time text
};

} // namespace trainer
