#include "tools/pseudo_terminal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace roomcard {

namespace {

[[noreturn]] void throwSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void makeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        throwSystemError("tcgetattr");
    }
    ::cfmakeraw(&tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        throwSystemError("tcsetattr");
    }
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        throwSystemError("posix_openpt");
    }
    try {
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throwSystemError("grantpt/unlockpt");
        }
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0) {
            throwSystemError("ptsname");
        }
        slavePath_ = name;
        // Without raw mode the slave would echo what the master writes back to the master. The
        // slave keeps its settings after this descriptor is closed, as long as the master is open.
        const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) {
            throwSystemError("open slave");
        }
        try {
            makeRaw(slave);
        } catch (...) {
            ::close(slave);
            throw;
        }
        ::close(slave);
        makeRaw(master_);
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    } catch (...) {
        close();
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    unlink();
    close();
}

void PseudoTerminal::link(const std::filesystem::path& linkPath) {
    std::filesystem::create_directories(linkPath.parent_path());
    // The link's owner holds a lock on a file beside it for as long as it runs: a second
    // simulator on the same name would otherwise take the link over and, when it ends, remove
    // the first one's.
    auto ownerPath = linkPath.parent_path() / ("." + linkPath.filename().string() + ".owner");
    const int owner = ::open(ownerPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (owner < 0) {
        throwSystemError("open owner lock");
    }
    if (::flock(owner, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        const ssize_t n = ::read(owner, pid, sizeof pid - 1);
        ::close(owner);
        throw std::runtime_error(linkPath.string() + " belongs to a running encoder-sim" +
                                 (n > 0 ? " (pid " + std::string(pid, static_cast<std::size_t>(n)) + ")" : "") +
                                 "; end it first or choose another --com");
    }
    const std::string pid = std::to_string(::getpid());
    if (::ftruncate(owner, 0) != 0 || ::write(owner, pid.data(), pid.size()) < 0) {
        // The pid is only a courtesy for the message above; the lock is what counts.
    }
    std::error_code ignored;
    std::filesystem::remove(linkPath, ignored);
    std::filesystem::create_symlink(slavePath_, linkPath);
    link_ = linkPath;
    owner_ = owner;
    ownerPath_ = std::move(ownerPath);
}

void PseudoTerminal::unlink() {
    if (!link_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(link_, ignored);
        link_.clear();
    }
    if (owner_ >= 0) {
        std::error_code ignored;
        std::filesystem::remove(ownerPath_, ignored);
        ::close(std::exchange(owner_, -1));
    }
}

int PseudoTerminal::releaseMaster() {
    return std::exchange(master_, -1);
}

void PseudoTerminal::close() {
    if (master_ >= 0) {
        ::close(std::exchange(master_, -1));
    }
}

}  // namespace roomcard
