/*
 * Tries both switches before combining their results, so a failure of one leaves the other
 * attempted.
 */
#include "app/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

bool disableCoreDumps() noexcept
{
    const rlimit none{0, 0};
    const bool noCore = setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable;
}
