#include "encoder/device_holders_posix.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace roomcard {

namespace {

/// A directory read with getdents64 into a buffer on the stack: every open of the port scans
/// every process's descriptors, and opendir's heap buffer and descriptor-flag calls per process
/// were a large part of that scan.
class DirectoryEntries {
public:
    /// `firstRead`: how many bytes the first read may fill, at most the buffer's size.
    explicit DirectoryEntries(int dirFd, std::size_t firstRead = bufferSize)
        : dirFd_(dirFd), readSize_(firstRead < bufferSize ? firstRead : bufferSize) {}

    /// The next entry's name, or null at the end or on an error (a process that went meanwhile).
    const char* next() {
        for (;;) {
            if (at_ >= filled_) {
                const long got = ::syscall(SYS_getdents64, dirFd_, buffer_, readSize_);
                if (got <= 0) {
                    return nullptr;
                }
                readSize_ = bufferSize;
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
    static constexpr std::size_t bufferSize = 8192;
    int dirFd_;
    std::size_t readSize_;
    alignas(8) char buffer_[bufferSize];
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
    // The first read takes a few entries only: a process refused at its first descriptor (see
    // below) is then left without the kernel listing hundreds of them (110 us for one here).
    DirectoryEntries fds(fdDirFd, 512);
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

/// The whole of a small /proc file, at most `limit` bytes; empty when it cannot be read.
std::string readProcFile(int procFd, const char* path, std::size_t limit) {
    std::string text;
    const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char chunk[4096];
    while (text.size() < limit) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - text.size()));
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

/// The kernel threads' process numbers, ascending: kthreadd and its children. Empty where
/// process 2 is not kthreadd (in a container of its own) or /proc does not list children.
std::vector<long> kernelThreads(int procFd) {
    if (!statLineIsKernelThread(readProcFile(procFd, "2/stat", 1024))) {
        return {};
    }
    // A cut list only leaves the rest to be looked at.
    std::vector<long> threads = processNumbersIn(readProcFile(procFd, "2/task/2/children", 256 * 1024));
    threads.insert(std::upper_bound(threads.begin(), threads.end(), 2L), 2L);
    return threads;
}

/// Whether the process named `name` in /proc is among `numbers` (ascending).
bool listed(const std::vector<long>& numbers, const char* name) {
    long number = 0;
    const char* end = name + std::strlen(name);
    const auto [at, error] = std::from_chars(name, end, number);
    return error == std::errc() && at == end && std::binary_search(numbers.begin(), numbers.end(), number);
}

}  // namespace

bool statLineIsKernelThread(std::string_view statLine) {
    // "pid (comm) state ppid pgrp session tty_nr tpgid flags ...": the name may hold blanks and
    // parentheses of its own, so the fields are counted from its last ')'.
    constexpr unsigned long kernelThreadFlag = 0x00200000;  // PF_KTHREAD
    const std::size_t nameEnd = statLine.rfind(')');
    if (nameEnd == std::string_view::npos) {
        return false;
    }
    std::string_view rest = statLine.substr(nameEnd + 1);
    for (int field = 3; field <= 9; ++field) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(start);
        const std::size_t length = std::min(rest.find(' '), rest.size());
        if (field == 9) {
            unsigned long flags = 0;
            const auto [at, error] = std::from_chars(rest.data(), rest.data() + length, flags);
            return error == std::errc() && at == rest.data() + length && (flags & kernelThreadFlag) != 0;
        }
        rest.remove_prefix(length);
    }
    return false;
}

std::vector<long> processNumbersIn(std::string_view childrenText) {
    std::vector<long> numbers;
    const char* at = childrenText.data();
    const char* const end = at + childrenText.size();
    for (;;) {
        while (at != end && (*at == ' ' || *at == '\n')) {
            ++at;
        }
        if (at == end) {
            break;
        }
        long number = 0;
        const auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc() || number <= 0 || (next != end && *next != ' ' && *next != '\n')) {
            break;
        }
        numbers.push_back(number);
        at = next;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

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
        const std::vector<long> skipped = kernelThreads(procFd);
        DirectoryEntries processes(procFd);
        while (const char* name = processes.next()) {
            if (isOtherProcess(name, self) && !listed(skipped, name) && processHolds(procFd, name, device)) {
                held = true;
                break;
            }
        }
    }
    ::close(procFd);
    return held;
}

DeviceHolderWatch::DeviceHolderWatch() : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

DeviceHolderWatch::~DeviceHolderWatch() {
    if (inotify_ >= 0) {
        ::close(inotify_);
    }
}

int DeviceHolderWatch::openDevice(const std::string& path) {
    std::lock_guard lock(mutex_);
    readEvents();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 || inotify_ < 0) {
        return fd;
    }
    // A node watched before this open was told of it, and its event is queued by now; a node
    // that the add has only just come to watch was not, and its first look is due anyway.
    if (const int watch = watchNode(fd); watch >= 0) {
        if (WatchedNode* const known = find(watch)) {
            ++known->ownOpens;
        } else {
            add(watch);
        }
    }
    return fd;
}

bool DeviceHolderWatch::heldByAnotherProcess(int fd) {
    struct stat device {};
    if (::fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) {
        return false;  // not a character device: nothing to compare with
    }
    std::lock_guard lock(mutex_);
    readEvents();
    WatchedNode* watched = nullptr;
    if (const int watch = watchNode(fd); watch >= 0) {
        // No watch to be had (the user's limit reached) leaves the check to look every time.
        watched = find(watch);
        watched = watched != nullptr ? watched : &add(watch);
    }
    if (watched != nullptr) {
        const std::int64_t others = watched->opensSeen - watched->ownOpens;
        if (!watched->lookNeeded && others == watched->othersAtLook) {
            return false;
        }
        // Taken before the look: an open that comes during it is seen by the next check.
        watched->othersAtLook = others;
    }
    ++looks_;
    const bool held = roomcard::heldByAnotherProcess(device.st_rdev);
    if (watched != nullptr) {
        watched->lookNeeded = held;
    }
    return held;
}

std::uint64_t DeviceHolderWatch::looksMade() const {
    std::lock_guard lock(mutex_);
    return looks_;
}

int DeviceHolderWatch::watchNode(int fd) {
    if (inotify_ < 0) {
        return -1;
    }
    // The node `fd` is open on, whatever name it was opened by; a node already watched keeps
    // its watch descriptor.
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return ::inotify_add_watch(inotify_, link, IN_OPEN);
}

DeviceHolderWatch::WatchedNode* DeviceHolderWatch::find(int watch) {
    for (WatchedNode& known : nodes_) {
        if (known.watch == watch) {
            return &known;
        }
    }
    return nullptr;
}

DeviceHolderWatch::WatchedNode& DeviceHolderWatch::add(int watch) {
    if (nodes_.size() == maxWatchedNodes) {
        ::inotify_rm_watch(inotify_, nodes_.front().watch);
        nodes_.erase(nodes_.begin());
    }
    return nodes_.emplace_back(WatchedNode{watch});
}

void DeviceHolderWatch::readEvents() {
    if (inotify_ < 0) {
        return;
    }
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
        if (got <= 0) {
            return;  // EAGAIN: every queued event is read
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                // Opens went untold: nothing is known of anyone's since, and every node is
                // looked at afresh from here.
                for (WatchedNode& known : nodes_) {
                    known = WatchedNode{known.watch};
                }
                continue;
            }
            for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
                if (it->watch != event.wd) {
                    continue;
                }
                if ((event.mask & IN_IGNORED) != 0) {
                    nodes_.erase(it);  // the node went (a pseudo-terminal closed by its master)
                } else if ((event.mask & IN_OPEN) != 0) {
                    ++it->opensSeen;
                }
                break;
            }
        }
    }
}

}  // namespace roomcard
