#include "encoder/device_holders_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace roomcard {

namespace {

/// A directory read with getdents64 into a buffer on the stack: every open of the port scans
/// every process's descriptors, and opendir's heap buffer and descriptor-flag calls per process
/// were a large part of that scan.
class DirectoryEntries {
public:
    explicit DirectoryEntries(int dirFd) : dirFd_(dirFd) {}

    /// The next entry's name, or null at the end or on an error (a process that went meanwhile).
    const char* next() {
        for (;;) {
            if (at_ >= filled_) {
                const long got = ::syscall(SYS_getdents64, dirFd_, buffer_, sizeof buffer_);
                if (got <= 0) {
                    return nullptr;
                }
                filled_ = static_cast<std::size_t>(got);
                at_ = 0;
            }
            // The kernel's record: inode (8), offset (8), record length (2), type (1), name.
            const char* record = buffer_ + at_;
            std::uint16_t length = 0;
            std::memcpy(&length, record + 16, sizeof length);
            at_ += length;
            const char* name = record + 19;
            if (name[0] != '.') {
                return name;
            }
        }
    }

private:
    int dirFd_;
    alignas(8) char buffer_[8192];
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
};

/// Whether `name` is a process number other than `self`'s.
bool isOtherProcess(const char* name, const char* self) {
    if (*name < '1' || *name > '9') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return std::strcmp(name, self) != 0;
}

/// Whether one of the open descriptors of process `pid` (a name in /proc) is `device`.
bool processHolds(int procFd, const char* pid, dev_t device) {
    char path[32];
    const std::size_t length = std::strlen(pid);
    if (length + sizeof "/fd" > sizeof path) {
        return false;
    }
    std::memcpy(path, pid, length);
    std::memcpy(path + length, "/fd", sizeof "/fd");
    const int fdDirFd = ::openat(procFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd < 0) {
        return false;  // gone meanwhile, or hidden from this user
    }
    DirectoryEntries fds(fdDirFd);
    bool holds = false;
    while (const char* fd = fds.next()) {
        struct stat target {};
        // The entry is a link to the open file itself, so stat sees the device even when the
        // holder opened it under another name (such as a COM<n> link).
        if (::fstatat(fdDirFd, fd, &target, 0) != 0) {
            if (errno == EACCES || errno == EPERM) {
                // A process this user may list but not look into (another user's, or one
                // beyond this container): every other descriptor of it would be refused too,
                // and a desk's first process alone can hold hundreds.
                break;
            }
            continue;  // closed meanwhile
        }
        if (S_ISCHR(target.st_mode) && target.st_rdev == device) {
            holds = true;
            break;
        }
    }
    ::close(fdDirFd);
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
    char self[24];
    const int selfLength = std::snprintf(self, sizeof self, "%ld", static_cast<long>(::getpid()));
    bool held = false;
    if (selfLength > 0) {
        DirectoryEntries processes(procFd);
        while (const char* name = processes.next()) {
            if (isOtherProcess(name, self) && processHolds(procFd, name, device)) {
                held = true;
                break;
            }
        }
    }
    ::close(procFd);
    return held;
}

}  // namespace roomcard
