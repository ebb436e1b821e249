#include "service/api/journal_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace roomcard {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* what) {
    throw std::runtime_error("card journal " + path.string() + ": " + what + ": " + std::strerror(errno));
}

void narrow(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && ::chmod(file.c_str(), 0600) != 0) {
        fail(file, "cannot make it its owner's alone");
    }
}

}  // namespace

void prepareJournalFolder(const std::filesystem::path& directory, const std::filesystem::path& database) {
    std::error_code ec;
    if (!std::filesystem::exists(directory, ec)) {
        std::filesystem::create_directories(directory, ec);
        if (ec) {
            throw std::runtime_error("card journal " + directory.string() + ": " + ec.message());
        }
        ::chmod(directory.c_str(), 0700);
    }
    const int fd = ::open(database.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(database, "cannot open");
    }
    ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        narrow(database.string() + suffix);
    }
}

}  // namespace roomcard
