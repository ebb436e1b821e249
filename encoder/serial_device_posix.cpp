#include "encoder/serial_device.h"

#include <fcntl.h>
#include <linux/major.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/setup_error_explanation.h"
#include "encoder/com_port_name.h"
#include "encoder/device_holders_posix.h"

namespace roomcard {

namespace {

/// The device does not exist.
const char* const badIdMessage = "ie_BadId - Specified comport doesn't exist";
/// Another program holds the device.
const char* const busyMessage = "ie_Open - device already open";

SetupErrorKind portErrorKind(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return SetupErrorKind::portMissing;
        case EACCES:
        case EPERM:
            return SetupErrorKind::portDenied;
        case EBUSY:
        case EWOULDBLOCK:
            return SetupErrorKind::portBusy;
        default:
            return SetupErrorKind::portFailed;
    }
}

[[noreturn]] void throwOpenError(int error, const std::string& path) {
    SetupErrorFacts facts;
    facts.kind = portErrorKind(error);
    facts.system = DeskSystem::posix;
    facts.path = path;
    std::error_code ignored;
    facts.target = std::filesystem::canonical(path, ignored).string();
    facts.reason = std::generic_category().message(error);
    facts.portsFolder = (configDirectory() / "ports").string();
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            throw DeviceOpenError(badIdMessage, std::move(facts));
        case EBUSY:
        case EWOULDBLOCK:
            throw DeviceOpenError(busyMessage, std::move(facts));
        default:
            throw DeviceOpenError(std::generic_category().message(error), std::move(facts));
    }
}

/// Every open of a serial device in this process goes through this one watch: it must count
/// them all, to tell them from other programs' opens.
DeviceHolderWatch& holderWatch() {
    static DeviceHolderWatch watch;
    return watch;
}

/// The descriptor of a device being opened; closed again unless the open completes.
class PendingDevice {
public:
    explicit PendingDevice(int fd) : fd_(fd) {}
    ~PendingDevice() {
        if (fd_ < 0) {
            return;
        }
        // Only an exclusive mode set by this open is taken back: another holder's stays.
        if (exclusive_) {
            releaseDevice(fd_);
        }
        ::close(fd_);
    }
    PendingDevice(const PendingDevice&) = delete;
    PendingDevice& operator=(const PendingDevice&) = delete;

    int get() const { return fd_; }
    void setExclusive(const std::string& path) {
        if (::ioctl(fd_, TIOCEXCL) != 0) {
            throwOpenError(errno, path);
        }
        exclusive_ = true;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
    bool exclusive_ = false;
};

/// The device number behind `fd`, for a character device; 0 otherwise.
dev_t deviceNumber(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        return 0;
    }
    return st.st_rdev;
}

bool isPseudoTerminal(dev_t device) {
    const unsigned int deviceMajor = major(device);
    return (deviceMajor >= UNIX98_PTY_SLAVE_MAJOR &&
            deviceMajor < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) ||
           deviceMajor == PTY_SLAVE_MAJOR;
}

void setLine(int fd, const std::string& path) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        throwOpenError(errno, path);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        throwOpenError(errno, path);
    }
}

void raiseDtrAndRts(int fd, const std::string& path) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) == 0) {
        return;
    }
    const int error = errno;
    // A pseudo-terminal has no modem lines and refuses the request; it stands in for a real
    // line. A real port that refuses them cannot drive an encoder that waits for DTR.
    if ((error == ENOTTY || error == EINVAL) && isPseudoTerminal(deviceNumber(fd))) {
        return;
    }
    throwOpenError(error, path);
}

}  // namespace

SerialHandle openEncoderDevice(const std::string& path) {
    PendingDevice device(holderWatch().openDevice(path));
    if (device.get() < 0) {
        throwOpenError(errno, path);
    }
    // TIOCEXCL does not stop root, so the advisory lock is what keeps two openers of this
    // program apart. It is taken before anything touches the line, so a second opener leaves
    // the first one's settings and input alone.
    if (::flock(device.get(), LOCK_EX | LOCK_NB) != 0) {
        throwOpenError(errno, path);
    }
    // Looked at before the exclusive mode is set, so that a failed open does not take back the
    // exclusive mode of a holder that set it; an open by someone else after this point meets
    // the exclusive mode (except a privileged one).
    if (holderWatch().heldByAnotherProcess(device.get())) {
        throwOpenError(EBUSY, path);
    }
    device.setExclusive(path);
    setLine(device.get(), path);
    raiseDtrAndRts(device.get(), path);
    // Whatever the device received before this cycle belongs to no one.
    if (::tcflush(device.get(), TCIFLUSH) != 0) {
        throwOpenError(errno, path);
    }
    return device.release();
}

DeviceAvailability probeDevice(const std::string& path) {
    const int fd = holderWatch().openDevice(path);
    if (fd < 0) {
        return errno == EBUSY ? DeviceAvailability::busy : DeviceAvailability::missing;
    }
    DeviceAvailability result = DeviceAvailability::free;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        result = DeviceAvailability::missing;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || holderWatch().heldByAnotherProcess(fd)) {
        result = DeviceAvailability::busy;
    }
    ::close(fd);
    return result;
}

std::size_t writeWithoutWaiting(SerialHandle handle, std::string_view bytes, std::error_code& error) {
    error.clear();
    for (;;) {
        // The descriptor is non-blocking: a full buffer answers EAGAIN rather than waiting.
        const ssize_t written = ::write(handle, bytes.data(), bytes.size());
        if (written >= 0) {
            return static_cast<std::size_t>(written);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error.assign(errno, std::generic_category());
        }
        return 0;
    }
}

void discardDeviceOutput(SerialHandle handle) {
    ::tcflush(handle, TCOFLUSH);
}

std::size_t deviceOutputPending(SerialHandle handle) {
    int pending = 0;
    if (::ioctl(handle, TIOCOUTQ, &pending) != 0 || pending < 0) {
        return 0;
    }
    return static_cast<std::size_t>(pending);
}

void discardDeviceInput(SerialHandle handle) {
    ::tcflush(handle, TCIFLUSH);
}

void releaseDevice(SerialHandle handle) {
    // The exclusive mode stays on the terminal after the close while anyone else (such as the
    // simulator) keeps it open, and would lock out the next open of a user without privileges.
    ::ioctl(handle, TIOCNXCL);
}

void closeDevice(SerialHandle handle) {
    releaseDevice(handle);
    ::close(handle);
}

}  // namespace roomcard
