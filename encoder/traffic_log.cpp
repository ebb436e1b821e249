/*
 * Keeps a byte-bounded record of serial events in memory and renders a list of such events as a
 * text file. A cycle runs from start() to stop(); record() appends in between, and events()
 * returns a copy, so a file can be written from it without holding the lock. The recording flag,
 * open time, queue and running cost are shared under one mutex.
 */
#include "encoder/traffic_log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "encoder/local_time.h"
#include "encoder/owner_only_file.h"

namespace roomcard {

TrafficLog::TrafficLog(std::size_t capacity) : capacity_(capacity) {}

void TrafficLog::start(std::chrono::milliseconds openedAt) {
    std::lock_guard lock(mutex_);
    recording_ = true;
    openedAt_ = openedAt;
    events_.clear();
    used_ = 0;
}

void TrafficLog::stop() {
    std::lock_guard lock(mutex_);
    recording_ = false;
    // Swapping with an empty deque gives up its storage, which clear() need not do.
    std::deque<TrafficEvent>().swap(events_);
    used_ = 0;
}

bool TrafficLog::recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

void TrafficLog::record(std::string_view kind, std::string_view data, std::chrono::milliseconds now) {
    std::lock_guard lock(mutex_);
    if (!recording_) {
        return;
    }
    TrafficEvent event{now - openedAt_, std::string(kind), std::string(data)};
    const auto cost = costOf(event);
    // Refusing an oversized event here keeps the loop below from emptying the deque and then
    // calling front() on it.
    if (cost > capacity_) {
        return;
    }
    // With capacity 10000 and used_ at 9990, 12 data bytes cost 20, so the oldest events go until
    // used_ is at most 9980.
    while (used_ + cost > capacity_) {
        used_ -= costOf(events_.front());
        events_.pop_front();
    }
    used_ += cost;
    events_.push_back(std::move(event));
}

std::vector<TrafficEvent> TrafficLog::events() const {
    std::lock_guard lock(mutex_);
    return {events_.begin(), events_.end()};
}

namespace {

[[noreturn]] void throwFileError(int error) {
    throw std::runtime_error(std::generic_category().message(error));
}

std::string timestampNow() {
    const std::tm local = localTime(std::time(nullptr));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string eventLine(const TrafficEvent& event) {
    static constexpr char digits[] = "0123456789ABCDEF";
    char head[48];
    std::snprintf(head, sizeof head, "%10lld  %-10s", static_cast<long long>(event.sinceOpen.count()),
                  event.kind.c_str());
    std::string line(head);
    for (const char c : event.data) {
        // A plain char may be negative and would index outside digits; as unsigned, 0xA5 gives 10
        // and 5, written "A5".
        const auto byte = static_cast<unsigned char>(c);
        line += ' ';
        line += digits[byte >> 4];
        line += digits[byte & 0x0F];
    }
    // Trailing blanks of an event without data are of no use to a reader.
    line.erase(line.find_last_not_of(' ') + 1);
    line += '\n';
    return line;
}

}  // namespace

void writeTrafficLogFile(const std::filesystem::path& path, std::string_view device,
                         const std::vector<TrafficEvent>& events) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // Cleared so that a failed open that sets no errno reports EIO, not a stale error.
    errno = 0;
    std::unique_ptr<std::FILE, Closer> file(openOwnerOnlyFile(path));
    if (!file) {
        throwFileError(errno != 0 ? errno : EIO);
    }
    std::string text = "RoomCard Bridge serial traffic log\n";
    text += "Device: ";
    text += device;
    text += "\nWritten: " + timestampNow() + "\n";
    text += "Columns: milliseconds since open, event, data bytes in hexadecimal\n\n";
    for (const auto& event : events) {
        text += eventLine(event);
    }
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        throwFileError(errno != 0 ? errno : EIO);
    }
    // Closing flushes buffered bytes, so a write error may surface only here; release() prevents a
    // second close by Closer.
    if (std::fclose(file.release()) != 0) {
        throwFileError(errno != 0 ? errno : EIO);
    }
}

}  // namespace roomcard
