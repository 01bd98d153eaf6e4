#include "CapsLock.h"

namespace trainer {

bool CapsLockWarning::setLocked(bool locked) noexcept
{
    const bool was = shown();
    m_locked = locked;
    return shown() != was;
}

bool CapsLockWarning::setFieldFocused(bool focused) noexcept
{
    const bool was = shown();
    m_fieldFocused = focused;
    return shown() != was;
}

bool CapsLockWarning::key(bool press, bool capsLockKey, bool lockedBefore) noexcept
{
    if (!capsLockKey)
        return setLocked(lockedBefore);
    return press ? setLocked(!lockedBefore) : false;
}

} // namespace trainer
