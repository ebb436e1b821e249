#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace roomcard {

/// The lines of the activity log, newest on top, holding at most a fixed budget of text.
///
/// Owner: the window thread; every call is made there. Lines are packed into large blocks so
/// that a million lines cost little more than their text, and adding one is O(1). Once the text
/// of all lines would exceed the budget, the oldest lines (the bottom rows) go first, so that
/// months of traffic, or a hostile client, cannot take the desk PC's memory.
class ActivityLog {
public:
    /// 256 MiB: about three million ordinary lines.
    static constexpr std::size_t defaultTextBudget = std::size_t{256} << 20;

    /// Told of every change, on the window thread. Any of the hooks may be empty.
    struct Observer {
        /// Before an insertion (the line is not there yet).
        std::function<void()> beforeInsert;
        /// After an insertion (row 0 is the new line).
        std::function<void(std::string_view line)> afterInsert;
        /// Before the `count` oldest lines, the last rows, are dropped; they are still there.
        std::function<void(std::size_t count)> beforeDropOldest;
        /// After they have gone.
        std::function<void()> afterDropOldest;
    };

    explicit ActivityLog(std::size_t textBudget = defaultTextBudget);

    /// Inserts `line` as row 0; every earlier line moves down by one. Drops the oldest lines
    /// first where the text of all lines would otherwise exceed the budget.
    /// Throws "Unable to insert a line" when memory runs out or the line alone exceeds the
    /// budget; the log is then unchanged.
    void insertTop(std::string_view line);

    std::size_t size() const { return lines_.size(); }

    /// Bytes of text of all lines, at most textBudget().
    std::size_t textBytes() const { return textBytes_; }
    std::size_t textBudget() const { return textBudget_; }

    /// Bytes of the blocks that hold the text: the text plus the unused ends of blocks.
    std::size_t heldBytes() const { return heldBytes_; }

    /// Row 0 is the newest line. The bytes are the line as given, zero bytes included.
    std::string_view lineAt(std::size_t row) const;

    /// The line as the list shows it: up to its first zero byte.
    std::string_view shownLineAt(std::size_t row) const;

    /// Adds an observer; observers are kept for the log's lifetime.
    void addObserver(Observer observer);

private:
    static constexpr std::size_t kBlockSize = 1 << 20;

    /// Memory holding lines; it goes once every line stored in it has been dropped.
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        /// Sequence number of the newest line stored in it.
        std::uint64_t newestLine = 0;
    };

    const char* store(std::string_view line, std::uint64_t sequence);
    void dropOldest(std::size_t count);

    const std::size_t textBudget_;
    /// Shared blocks and the blocks of single long lines, each oldest first. Kept apart so that
    /// a long line's block goes with its line, not with the shared block filled around it.
    std::deque<Block> blocks_;
    std::deque<Block> longLines_;
    /// The shared block that takes short lines, or null before the first one (or after it went).
    Block* open_ = nullptr;
    std::size_t usedInOpen_ = 0;
    std::deque<std::string_view> lines_;  // oldest first
    /// Sequence number of lines_.front(); each inserted line takes the next number.
    std::uint64_t oldestLine_ = 0;
    std::size_t textBytes_ = 0;
    std::size_t heldBytes_ = 0;
    std::vector<Observer> observers_;
};

}  // namespace roomcard
