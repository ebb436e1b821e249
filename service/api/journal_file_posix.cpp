/*
 * Implements the append-only journal file with POSIX calls. The constructor opens the file,
 * narrows its permissions and learns its size and whether its last line is whole; appendDurably
 * then writes and syncs, keeping the size in step. The descriptor is held until the destructor
 * closes it.
 */
#include "service/api/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace roomcard {

namespace {

// Reads errno, so it must be called straight after the call that failed.
[[noreturn]] void fail(const std::filesystem::path& path, const char* what) {
    throw std::runtime_error("card journal " + path.string() + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

JournalFile::JournalFile(const std::filesystem::path& path) : path_(path), handle_(-1) {
    std::error_code ec;
    if (!path.parent_path().empty() && !std::filesystem::exists(path.parent_path(), ec)) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("card journal " + path.parent_path().string() + ": " + ec.message());
        }
        // Who wrote which key is the hotel's business alone.
        ::chmod(path.parent_path().c_str(), 0700);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(path, "cannot open");
    }
    handle_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail(path, "cannot read its size");
    }
    // A file from an older run that others could read is closed to them now.
    if ((st.st_mode & 077) != 0) {
        ::fchmod(fd, 0600);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (size_ > 0) {
        // The main descriptor is write-only, so reading the last byte needs a second one. If that
        // fails, last stays a line end and the file counts as whole.
        const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char last = '\n';
        if (reader >= 0) {
            if (::pread(reader, &last, 1, static_cast<off_t>(size_ - 1)) != 1) {
                last = '\n';
            }
            ::close(reader);
        }
        endsTorn_ = last != '\n';
    }
}

JournalFile::~JournalFile() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

void JournalFile::appendDurably(std::string_view bytes) {
    const int fd = static_cast<int>(handle_);
    // write may take fewer bytes than asked. The loop drops what was taken and goes on with the
    // rest, and size_ stays right even if a later round throws.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path_, "cannot write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
    if (::fsync(fd) != 0) {
        fail(path_, "cannot force to disk");
    }
    // A caller that cares about a torn end must ask before its first append.
    endsTorn_ = false;
}

}  // namespace roomcard
