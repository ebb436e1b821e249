#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace roomcard {

/// One recorded event of a port cycle.
struct TrafficEvent {
    std::chrono::milliseconds sinceOpen{0};  ///< time since the port opened
    std::string kind;                        ///< "write", "read", or the matcher's state change
    std::string data;                        ///< the bytes written, received or delivered
};

/// The in-memory record of a port cycle's traffic: the newest events that fit in `capacity`
/// bytes, the oldest giving way. Any thread may record; a mutex guards the record.
class TrafficLog {
public:
    /// Size of the record, in bytes of events.
    static constexpr std::size_t defaultCapacity = 10000;
    /// What an event costs in the record besides its data: its time and kind.
    static constexpr std::size_t eventOverhead = 8;

    explicit TrafficLog(std::size_t capacity = defaultCapacity);

    /// Starts a fresh, empty record for a cycle that opened at `openedAt`.
    void start(std::chrono::milliseconds openedAt);

    /// Stops recording and releases the record.
    void stop();

    /// True between start() and stop().
    bool recording() const;

    /// Records an event at `now` while recording; an event larger than the whole record is dropped.
    void record(std::string_view kind, std::string_view data, std::chrono::milliseconds now);

    /// The events held, oldest first.
    std::vector<TrafficEvent> events() const;

private:
    static std::size_t costOf(const TrafficEvent& event) { return event.data.size() + eventOverhead; }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    bool recording_ = false;
    std::chrono::milliseconds openedAt_{0};
    std::deque<TrafficEvent> events_;
    std::size_t used_ = 0;  // sum of costOf() over events_
};

/// Writes `events` to the text file `path`, created afresh and readable by its owner alone (it
/// holds whole card records): a header naming `device` and the local date and time, then one
/// line per event (milliseconds since open, kind, each data byte as two hex digits). Throws
/// std::runtime_error with the file error's text.
void writeTrafficLogFile(const std::filesystem::path& path, std::string_view device,
                         const std::vector<TrafficEvent>& events);

}  // namespace roomcard
