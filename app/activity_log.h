#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace roomcard {

/// The lines of the activity log, newest on top, never trimmed.
///
/// Owner: the window thread; every call is made there. Lines are packed into large blocks so
/// that a million lines cost little more than their text, and adding one is O(1).
class ActivityLog {
public:
    /// Told of every insertion, on the window thread: before (the line is not there yet) and
    /// after (row 0 is the new line).
    struct Observer {
        std::function<void()> beforeInsert;
        std::function<void(std::string_view line)> afterInsert;
    };

    /// Inserts `line` as row 0; every earlier line moves down by one.
    /// Throws "Unable to insert a line" when memory runs out; the log is then unchanged.
    void insertTop(std::string_view line);

    std::size_t size() const { return lines_.size(); }

    /// Row 0 is the newest line. The bytes are the line as given, zero bytes included.
    std::string_view lineAt(std::size_t row) const;

    /// The line as the list shows it: up to its first zero byte.
    std::string_view shownLineAt(std::size_t row) const;

    /// Adds an observer; observers are kept for the log's lifetime.
    void addObserver(Observer observer);

private:
    static constexpr std::size_t kBlockSize = 1 << 20;

    const char* store(std::string_view line);

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<char[]>> longLines_;
    std::size_t usedInLastBlock_ = 0;
    std::deque<std::string_view> lines_;  // oldest first
    std::vector<Observer> observers_;
};

}  // namespace roomcard
