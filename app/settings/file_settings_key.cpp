#include "app/settings/file_settings_key.h"
#include "base/console_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace roomcard {
namespace {

constexpr const char* kRoot = "HKEY_CURRENT_USER";

/// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    /// Closes now; false when the close reported an error (a late write failure).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// Tells standard error which file failed and what usually mends it; the message box and the
/// HTTP client keep the settings key's own texts.
void explainOnStderr(const std::filesystem::path& file, int error) {
    std::string fix;
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            fix = "give the user running the bridge write access to " + file.parent_path().string() +
                  ", or point XDG_CONFIG_HOME at a folder it owns";
            break;
        case ENOTDIR:
        case EEXIST:
            fix = "something that is not a folder stands in the way of " + file.parent_path().string();
            break;
        case ENOSPC:
        case EDQUOT:
            fix = "the disk is full";
            break;
        default:
            fix = "check the folder and the disk";
            break;
    }
    printErrorLine("roomcard-bridge: settings file " + file.string() + ": " +
                   std::generic_category().message(error) + "; " + fix);
}

}  // namespace

FileSettingsKey::FileSettingsKey(std::filesystem::path folder, std::string keyName)
    : folder_(std::move(folder)), keyName_(std::move(keyName)), file_(folder_ / (keyName_ + ".ini")) {}

std::filesystem::path FileSettingsKey::defaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An XDG base directory that is not absolute is invalid and is to be ignored.
    if (config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "roomcard-bridge";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".config" / "roomcard-bridge";
}

bool FileSettingsKey::load(std::vector<NamedSettingsValue>& values) const {
    values.clear();
    FileDescriptor fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing file, or a missing folder, is a key that does not exist yet.
        return errno == ENOENT || errno == ENOTDIR;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    values = parseSettingsFile(text);
    return true;
}

std::optional<SettingsValue> FileSettingsKey::read(const std::string& name) {
    std::vector<NamedSettingsValue> values;
    if (!load(values)) {
        explainOnStderr(file_, errno);
        throw std::runtime_error(readErrorText(keyName_, name));
    }
    const auto found =
        std::ranges::find_if(values, [&](const auto& v) { return sameValueName(v.name, name); });
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->value;
}

void FileSettingsKey::write(const std::string& name, const SettingsValue& value) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error || !std::filesystem::is_directory(folder_, error)) {
        explainOnStderr(file_, error ? error.value() : ENOTDIR);
        throw std::runtime_error(createErrorText(keyName_));
    }
    const auto same =
        std::ranges::find_if(pending_, [&](const auto& v) { return sameValueName(v.name, name); });
    if (same != pending_.end()) {
        same->value = value;
    } else {
        pending_.push_back({name, value});
    }
}

void FileSettingsKey::commit() {
    if (pending_.empty()) {
        return;
    }
    std::vector<NamedSettingsValue> values;
    if (!load(values)) {
        explainOnStderr(file_, errno);
        throw std::runtime_error(writeErrorText(kRoot, keyName_));
    }
    for (auto& written : pending_) {
        const auto same =
            std::ranges::find_if(values, [&](const auto& v) { return sameValueName(v.name, written.name); });
        if (same != values.end()) {
            same->value = std::move(written.value);
        } else {
            values.push_back(std::move(written));
        }
    }
    pending_.clear();
    replaceFile(formatSettingsFile(std::string(kRoot) + "\\" + keyName_, values));
}

void FileSettingsKey::replaceFile(const std::string& text) const {
    // One fixed temporary name: a save cut short leaves at most this one file behind, and the
    // next save truncates it. Only one instance of the program runs at a time.
    std::filesystem::path temporary = file_;
    temporary += ".tmp";
    auto fail = [&] {
        explainOnStderr(file_, errno);
        ::unlink(temporary.c_str());
        throw std::runtime_error(writeErrorText(kRoot, keyName_));
    };
    {
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            explainOnStderr(temporary, errno);
            throw std::runtime_error(writeErrorText(kRoot, keyName_));
        }
        // The data must be on disk before the rename makes it the settings file.
        if (!writeAll(fd.get(), text) || ::fsync(fd.get()) != 0 || !fd.close()) {
            fail();
        }
    }
    if (beforeReplace_) {
        beforeReplace_();
    }
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
        fail();
    }
    // Makes the rename itself durable; a failure here leaves a complete file either way.
    FileDescriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
}

}  // namespace roomcard
