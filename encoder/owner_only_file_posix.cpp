#include "encoder/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace roomcard {

namespace {

std::FILE* closeKeepingErrno(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
}

}  // namespace

std::FILE* openOwnerOnlyFile(const std::filesystem::path& path) {
    constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly);
    if (fd < 0) {
        return nullptr;
    }
    // The mode given to open() counts only for a new file: an older one keeps its own, and
    // nothing is written before it is narrowed.
    if (::fchmod(fd, ownerOnly) != 0) {
        return closeKeepingErrno(fd);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    return file != nullptr ? file : closeKeepingErrno(fd);
}

}  // namespace roomcard
