#include "app/form/activity_log.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace roomcard {

ActivityLog::ActivityLog(std::size_t textBudget) : textBudget_(textBudget) {}

const char* ActivityLog::store(std::string_view line, std::uint64_t sequence) {
    if (line.size() > kBlockSize / 4) {
        // A very long line gets a block of its own, so the shared blocks stay well filled.
        auto bytes = std::make_unique<char[]>(line.size());
        std::memcpy(bytes.get(), line.data(), line.size());
        longLines_.push_back({std::move(bytes), line.size(), sequence});
        heldBytes_ += line.size();
        return longLines_.back().bytes.get();
    }
    if (open_ == nullptr || usedInOpen_ + line.size() > kBlockSize) {
        blocks_.push_back({std::make_unique<char[]>(kBlockSize), kBlockSize, sequence});
        heldBytes_ += kBlockSize;
        open_ = &blocks_.back();
        usedInOpen_ = 0;
    }
    char* at = open_->bytes.get() + usedInOpen_;
    std::memcpy(at, line.data(), line.size());
    usedInOpen_ += line.size();
    open_->newestLine = sequence;
    return at;
}

void ActivityLog::insertTop(std::string_view line) {
    if (line.size() > textBudget_) {
        throw std::runtime_error("Unable to insert a line");
    }
    const std::uint64_t sequence = oldestLine_ + lines_.size();
    const char* text = nullptr;
    try {
        text = store(line, sequence);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Unable to insert a line");
    }
    std::size_t dropCount = 0;
    for (std::size_t kept = textBytes_; kept > textBudget_ - line.size(); ++dropCount) {
        kept -= lines_[dropCount].size();
    }
    if (dropCount > 0) {
        dropOldest(dropCount);
    }
    for (const auto& observer : observers_) {
        if (observer.beforeInsert) {
            observer.beforeInsert();
        }
    }
    lines_.emplace_back(text, line.size());
    textBytes_ += line.size();
    for (const auto& observer : observers_) {
        if (observer.afterInsert) {
            observer.afterInsert(line);
        }
    }
}

void ActivityLog::dropOldest(std::size_t count) {
    for (const auto& observer : observers_) {
        if (observer.beforeDropOldest) {
            observer.beforeDropOldest(count);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        textBytes_ -= lines_.front().size();
        lines_.pop_front();
        ++oldestLine_;
    }
    // A block goes once its newest line has; the line being inserted is already stored, so the
    // block that holds it stays.
    while (!blocks_.empty() && blocks_.front().newestLine < oldestLine_) {
        if (&blocks_.front() == open_) {
            open_ = nullptr;
        }
        heldBytes_ -= blocks_.front().size;
        blocks_.pop_front();
    }
    while (!longLines_.empty() && longLines_.front().newestLine < oldestLine_) {
        heldBytes_ -= longLines_.front().size;
        longLines_.pop_front();
    }
    for (const auto& observer : observers_) {
        if (observer.afterDropOldest) {
            observer.afterDropOldest();
        }
    }
}

std::string_view ActivityLog::lineAt(std::size_t row) const {
    return lines_.at(lines_.size() - 1 - row);
}

std::string_view ActivityLog::shownLineAt(std::size_t row) const {
    std::string_view line = lineAt(row);
    const auto zero = line.find('\0');
    return zero == std::string_view::npos ? line : line.substr(0, zero);
}

void ActivityLog::addObserver(Observer observer) {
    observers_.push_back(std::move(observer));
}

}  // namespace roomcard
