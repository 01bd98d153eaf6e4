// Preloaded into the headless compositor of the Wayland test: its shared
// memory (buffers, keymaps) goes to memory files instead of /dev/shm, which
// a chroot may not let nobody write. wlroots opens a name, may open it once
// more read-only, and unlinks it at once.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
std::map<std::string, int>& names()
{
    static std::map<std::string, int> byName;
    return byName;
}

} // namespace

extern "C" int shm_open(const char* name, int flags, mode_t)
{
    const std::lock_guard hold(g_lock);
    const auto found = names().find(name);
    if (!(flags & O_CREAT)) {
        if (found == names().end()) {
            errno = ENOENT;
            return -1;
        }
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", found->second);
        return open(path, (flags & O_ACCMODE) | O_CLOEXEC);
    }
    if (found != names().end() && (flags & O_EXCL)) {
        errno = EEXIST;
        return -1;
    }
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd >= 0)
        names()[name] = fd;
    return fd;
}

extern "C" int shm_unlink(const char* name)
{
    const std::lock_guard hold(g_lock);
    if (names().erase(name) == 0) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}
