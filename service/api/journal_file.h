#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace roomcard {

/// A file opened for appending only, readable and writable by its owner alone. Each append is
/// on the disk when it returns. On Windows the file may be renamed while it is open.
class JournalFile {
public:
    /// Opens or creates `path` (and its folder, also its owner's alone). Throws
    /// std::runtime_error naming the file and the system's reason.
    explicit JournalFile(const std::filesystem::path& path);
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    /// Writes `bytes` at the end and forces them to the disk; throws std::runtime_error.
    void appendDurably(std::string_view bytes);
    /// The file's size in bytes.
    std::uint64_t size() const { return size_; }
    /// True when the file is not empty and its last byte is not a line end: the last write of
    /// an earlier run was cut short.
    bool endsTorn() const { return endsTorn_; }

private:
    std::filesystem::path path_;
    std::intptr_t handle_;
    std::uint64_t size_ = 0;
    bool endsTorn_ = false;
};

}  // namespace roomcard
