#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace roomcard {

/// Whether a process other than this one has the character device `device` open, as the
/// processes' open descriptors under /proc show it. A terminal program or a modem manager takes
/// neither an advisory lock nor the exclusive mode, and two readers of one line each get part of
/// the encoder's replies. Processes of other users are hidden from a user without privileges:
/// their holds go unseen.
///
/// The kernel's own threads hold no descriptors and are left out without a look: they are the
/// children of kthreadd (process 2), whose list /proc gives at once. A helper program the
/// kernel starts for itself (a module loader, a core dump handler) is such a child too, and is
/// left out with them; none of them opens a serial line.
bool heldByAnotherProcess(dev_t device);

/// Opens serial devices for this process and tells whether another process holds one, without
/// the look through every process's descriptors at every open: that look costs about a
/// microsecond per descriptor open on the machine (0.3 to 0.9 ms on a quiet server, more where
/// programs hold thousands), and it came before the first frame of every card operation.
///
/// The kernel tells an inotify watch on the device's node of every open of it, whichever path
/// led there. So the look runs at the first open of a device, and again only when the node was
/// opened since the last look other than by this process's own opens through `openDevice()`,
/// when the last look found a holder, or when the watch's events were lost; otherwise no new
/// holder can have come. What a watch cannot see is an opener through another node of the same device (one
/// made with mknod, as in a container): such a holder is found only by a look that happens to run
/// after its open. Without inotify every check looks.
///
/// Thread-safe: one mutex orders the opens, the watch's events and the looks, so that an open is
/// counted as this process's own exactly when its event is in the queue.
class DeviceHolderWatch {
public:
    DeviceHolderWatch();
    ~DeviceHolderWatch();
    DeviceHolderWatch(const DeviceHolderWatch&) = delete;
    DeviceHolderWatch& operator=(const DeviceHolderWatch&) = delete;

    /// open(2) of `path` for a serial line (read-write, no controlling terminal, non-blocking,
    /// close-on-exec), counted as this process's own; -1 with errno set when it fails.
    int openDevice(const std::string& path);

    /// Whether a process other than this one holds the character device that `fd` (from
    /// openDevice) is open on; false for anything else.
    bool heldByAnotherProcess(int fd);

    /// How many looks through /proc the checks have made.
    std::uint64_t looksMade() const;

private:
    struct WatchedNode {
        int watch;                      // the inotify watch descriptor
        std::int64_t opensSeen = 0;     // IN_OPEN events read for it
        std::int64_t ownOpens = 0;      // of those, this process's own through openDevice()
        std::int64_t othersAtLook = 0;  // opensSeen - ownOpens when the last look began
        bool lookNeeded = true;         // no look yet, or the last one found a holder
    };
    int watchNode(int fd);  // -1 without one
    WatchedNode* find(int watch);
    WatchedNode& add(int watch);
    void readEvents();

    static constexpr std::size_t maxWatchedNodes = 64;  // COM1 to COM50 and a few renumberings
    mutable std::mutex mutex_;
    int inotify_ = -1;
    std::vector<WatchedNode> nodes_;  // the oldest first
    std::uint64_t looks_ = 0;
};

/// Whether a /proc/<pid>/stat line is a kernel thread's: its flags carry PF_KTHREAD. A line that
/// cannot be read as one is not.
bool statLineIsKernelThread(std::string_view statLine);

/// The process numbers in the text of a /proc/<pid>/task/<tid>/children file, in ascending
/// order; the list ends at the first word that is not a process number.
std::vector<long> processNumbersIn(std::string_view childrenText);

}  // namespace roomcard
