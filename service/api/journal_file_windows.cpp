#include "service/api/journal_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "base/system_error_text.h"

namespace roomcard {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* what) {
    throw std::runtime_error("card journal " + path.string() + ": " + what + ": " +
                             systemErrorText(GetLastError()));
}

HANDLE asHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

JournalFile::JournalFile(const std::filesystem::path& path)
    : path_(path), handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    std::error_code ec;
    if (!path.parent_path().empty()) {
        // %LOCALAPPDATA% is the user's own: its folders inherit an access list for the user alone.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("card journal " + path.parent_path().string() + ": " + ec.message());
        }
    }
    // Sharing delete lets the file be renamed at rotation while another handle reads it.
    const HANDLE file = CreateFileW(path.wstring().c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // Writing is not shared, so opening also fails while another handle has the file open for
    // writing.
    if (file == INVALID_HANDLE_VALUE) {
        fail(path, "cannot open");
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        fail(path, "cannot read its size");
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    if (size_ > 0) {
        // The offset is split into two 32-bit halves: for a size of 4294967297 the last byte is at
        // 4294967296, which gives Offset 0 and OffsetHigh 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>((size_ - 1) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>((size_ - 1) >> 32);
        char last = '\n';
        DWORD read = 0;
        // An unreadable last byte is taken as a line end, so the file does not count as torn.
        if (!ReadFile(file, &last, 1, &read, &at) || read != 1) {
            last = '\n';
        }
        endsTorn_ = last != '\n';
    }
}

JournalFile::~JournalFile() {
    if (asHandle(handle_) != INVALID_HANDLE_VALUE) {
        CloseHandle(asHandle(handle_));
    }
}

void JournalFile::appendDurably(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit length, so the size is capped at 1 MiB before the cast. 2.5 MiB
        // go out as 1, 1 and 0.5 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(asHandle(handle_), bytes.data(), chunk, &written, nullptr)) {
            fail(path_, "cannot write");
        }
        bytes.remove_prefix(written);
        size_ += written;
    }
    if (!FlushFileBuffers(asHandle(handle_))) {
        fail(path_, "cannot force to disk");
    }
    endsTorn_ = false;
}

}  // namespace roomcard
