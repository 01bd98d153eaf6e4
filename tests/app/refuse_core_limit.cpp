// Preloaded into the program: lowering the core limit fails, as it may under
// a sandbox that forbids it.
#include <cerrno>
#include <sys/resource.h>

extern "C" int setrlimit(__rlimit_resource_t, const rlimit*) noexcept
{
    errno = EPERM;
    return -1;
}
