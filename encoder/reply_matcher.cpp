#include "encoder/reply_matcher.h"

#include <cstring>
#include <utility>

namespace roomcard {

namespace {

constexpr std::string_view startMarker{
    "\x02"
    "42"};
constexpr char endMarker = '\x03';

}  // namespace

std::string_view matcherEventName(MatcherEvent event) {
    switch (event) {
        case MatcherEvent::armed:
            return "armed";
        case MatcherEvent::collecting:
            return "collecting";
        case MatcherEvent::delivered:
            return "delivered";
        case MatcherEvent::timedOut:
            return "timed-out";
        case MatcherEvent::disarmed:
            return "disarmed";
    }
    return "?";
}

ReplyMatcher::ReplyMatcher(Sink sink) : sink_(std::move(sink)) {}

void ReplyMatcher::reset() {
    state_ = State::idle;
    std::string().swap(buffer_);
    pos_ = 0;
    markerStart_ = 0;
    matched_ = 0;
    startTick_ = 0;
}

// Arming does not ask why the matcher is idle. A matcher that a time-out left idle is armed
// again here too: were it left idle until the program restarts, every later reply of the
// encoder would be lost and each card request would be answered with a stale reply.
void ReplyMatcher::arm() {
    reset();
    state_ = State::waiting;
    sink_(MatcherEvent::armed, {});
}

void ReplyMatcher::disarm() {
    const bool wasIdle = state_ == State::idle;
    reset();
    if (!wasIdle) {
        sink_(MatcherEvent::disarmed, {});
    }
}

void ReplyMatcher::checkTimeout(std::chrono::milliseconds now) {
    if (state_ != State::collecting || ticksAt(now) <= startTick_ + timeoutTicks) {
        return;
    }
    reset();
    sink_(MatcherEvent::timedOut, {});
}

void ReplyMatcher::feed(std::string_view bytes, std::chrono::milliseconds now) {
    checkTimeout(now);
    if (state_ == State::idle || bytes.empty()) {
        return;
    }
    buffer_.append(bytes);
    scan(now);
    compact();
}

void ReplyMatcher::scan(std::chrono::milliseconds now) {
    while (state_ != State::idle && pos_ < buffer_.size()) {
        if (state_ == State::waiting) {
            const char byte = buffer_[pos_];
            if (byte == startMarker[matched_]) {
                if (matched_ == 0) {
                    markerStart_ = pos_;
                }
                ++pos_;
                if (++matched_ == startMarker.size()) {
                    state_ = State::collecting;
                    startTick_ = ticksAt(now);
                    sink_(MatcherEvent::collecting, {});
                }
            } else if (matched_ > 0) {
                // A broken marker is scanned again from its second byte, so that STX STX "42"
                // is found at the second STX.
                pos_ = markerStart_ + 1;
                matched_ = 0;
            } else {
                ++pos_;
            }
            continue;
        }
        // Collecting: only ETX ends the frame; a start marker inside the data is data.
        const void* end = std::memchr(buffer_.data() + pos_, endMarker, buffer_.size() - pos_);
        if (end == nullptr) {
            pos_ = buffer_.size();
            break;
        }
        const auto endPos = static_cast<std::size_t>(static_cast<const char*>(end) - buffer_.data());
        const auto dataStart = markerStart_ + startMarker.size();
        state_ = State::idle;
        sink_(MatcherEvent::delivered, std::string_view(buffer_).substr(dataStart, endPos - dataStart));
        // Re-armed after each delivered frame; the rest of the buffer is scanned at once, so a
        // second frame that came with the first one is found too.
        buffer_.erase(0, endPos + 1);
        pos_ = 0;
        matched_ = 0;
        markerStart_ = 0;
        state_ = State::waiting;
        sink_(MatcherEvent::armed, {});
    }
}

void ReplyMatcher::compact() {
    if (state_ == State::idle) {
        std::string().swap(buffer_);
        pos_ = 0;
        return;
    }
    if (state_ == State::waiting && matched_ == 0) {
        buffer_.clear();
        pos_ = 0;
        return;
    }
    // A partial marker or a frame being collected: keep it from its first byte.
    buffer_.erase(0, markerStart_);
    pos_ -= markerStart_;
    markerStart_ = 0;
}

}  // namespace roomcard
