#include "app/activity_log.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace roomcard {

const char* ActivityLog::store(std::string_view line) {
    if (line.size() > kBlockSize / 4) {
        // A very long line gets a block of its own, so the shared blocks stay well filled.
        auto block = std::make_unique<char[]>(line.size());
        std::memcpy(block.get(), line.data(), line.size());
        longLines_.push_back(std::move(block));
        return longLines_.back().get();
    }
    if (blocks_.empty() || usedInLastBlock_ + line.size() > kBlockSize) {
        blocks_.push_back(std::make_unique<char[]>(kBlockSize));
        usedInLastBlock_ = 0;
    }
    char* at = blocks_.back().get() + usedInLastBlock_;
    std::memcpy(at, line.data(), line.size());
    usedInLastBlock_ += line.size();
    return at;
}

void ActivityLog::insertTop(std::string_view line) {
    const char* text = nullptr;
    try {
        text = store(line);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Unable to insert a line");
    }
    for (const auto& observer : observers_) {
        if (observer.beforeInsert) {
            observer.beforeInsert();
        }
    }
    lines_.emplace_back(text, line.size());
    for (const auto& observer : observers_) {
        if (observer.afterInsert) {
            observer.afterInsert(line);
        }
    }
}

// Row 0 maps to the back of lines_. A row past the end wraps the unsigned index to a value that
// at() rejects with std::out_of_range, on an empty log too.
std::string_view ActivityLog::lineAt(std::size_t row) const { return lines_.at(lines_.size() - 1 - row); }

std::string_view ActivityLog::shownLineAt(std::size_t row) const {
    std::string_view line = lineAt(row);
    const auto zero = line.find('\0');
    return zero == std::string_view::npos ? line : line.substr(0, zero);
}

void ActivityLog::addObserver(Observer observer) { observers_.push_back(std::move(observer)); }

}  // namespace roomcard
