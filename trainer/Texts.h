#pragma once

#include "trainer/Key.h"

#include <QString>

// Every message the program shows or says, once. The controls' captions
// live in the window's form; the spoken forms of the figures in Spoken.h.
namespace trainer::texts {

inline QString title() { return QStringLiteral("Измеритель-тренажер скорости набора паролей"); }
// The title as a screen reader says it: the hyphen would be read out as
// "дефис" under the punctuation a screen reader uses by default.
inline QString titleSaid() { return QStringLiteral("Измеритель тренажер скорости набора паролей"); }

// The training field's text is no beginning of the reference, and again is.
inline QString mistyped() { return QStringLiteral("Опечатка"); }
inline QString mistypeCorrected() { return QStringLiteral("Опечатка исправлена"); }

// Enter threw a begun attempt away, and with it, if there was one, the mark.
inline QString attemptReset(bool markGone)
{
    return markGone ? QStringLiteral("Попытка сброшена, отметка опечатки снята") : QStringLiteral("Попытка сброшена");
}

// An attempt completed without a time, and nothing was recorded: why.
inline QString untimedAttempt(Untimed why)
{
    switch (why) {
    case Untimed::HeldKey:
        return QStringLiteral("Попытка не засчитана, клавиша удерживалась");
    case Untimed::ReferenceChanged:
        return QStringLiteral("Попытка не засчитана, эталонная строка изменилась");
    case Untimed::NotTyped:
        return QStringLiteral("Попытка не засчитана, текст вставлен, а не набран");
    case Untimed::UnknownTime:
        break;
    }
    return QStringLiteral("Попытка не засчитана, время неизвестно");
}

// %1: the longest reference taken, in characters.
inline QString referenceTooLong() { return QStringLiteral("Эталонная строка не может быть длиннее %1 символов"); }

// A paste whose text the program holding the clipboard did not give in time.
inline QString pasteUnanswered() { return QStringLiteral("Ничего не вставлено: программа с буфером обмена не отвечает"); }

inline QString capsLockOn() { return QStringLiteral("Включён Caps Lock"); }
inline QString capsLockOff() { return QStringLiteral("Caps Lock выключен"); }

// An exception of no known kind reached the event loop.
inline QString unknownError() { return QStringLiteral("Неизвестная ошибка"); }

} // namespace trainer::texts
