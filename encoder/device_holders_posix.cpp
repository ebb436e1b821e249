#include "encoder/device_holders_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace roomcard {

namespace {

/// Whether `name` is a process number other than this process's own.
bool isOtherProcess(const char* name) {
    if (*name < '1' || *name > '9') {
        return false;
    }
    char* end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    return *end == '\0' && pid != static_cast<long>(::getpid());
}

/// Whether one of the open descriptors of process `pid` (a name in /proc) is `device`.
bool processHolds(int procFd, const char* pid, dev_t device) {
    const int fdDirFd =
        ::openat(procFd, (std::string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd < 0) {
        return false;  // gone meanwhile, or hidden from this user
    }
    DIR* fds = ::fdopendir(fdDirFd);
    if (fds == nullptr) {
        ::close(fdDirFd);
        return false;
    }
    bool holds = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat target {};
        // The entry is a link to the open file itself, so stat sees the device even when the
        // holder opened it under another name (such as a COM<n> link).
        if (::fstatat(fdDirFd, entry->d_name, &target, 0) == 0 && S_ISCHR(target.st_mode) &&
            target.st_rdev == device) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

}  // namespace

bool heldByAnotherProcess(dev_t device) {
    if (device == 0) {
        return false;  // not a character device: nothing to compare with
    }
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) {
        return false;
    }
    DIR* processes = ::fdopendir(procFd);
    if (processes == nullptr) {
        ::close(procFd);
        return false;
    }
    bool held = false;
    while (const dirent* entry = ::readdir(processes)) {
        if (isOtherProcess(entry->d_name) && processHolds(procFd, entry->d_name, device)) {
            held = true;
            break;
        }
    }
    ::closedir(processes);
    return held;
}

}  // namespace roomcard
