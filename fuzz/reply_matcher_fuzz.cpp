// The reply matcher fed the encoder's bytes in pieces, with the clock moved on between them.
//
// The input is a list of steps: a control byte, then as many line bytes as its low four bits
// say. Its high four bits move the clock on by that many 9 ms steps first (up to 135 ms, so a
// frame can run out of time within one or two steps). A step without bytes checks the time-out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/reply_matcher.h"
#include "fuzz/property.h"

using namespace roomcard;
using roomcard::fuzz::require;

namespace {

using Ms = std::chrono::milliseconds;

struct Step {
    Ms advance;
    std::string bytes;  // empty: a time-out check
};

std::vector<Step> stepsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<Step> steps;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        const std::size_t count = std::min<std::size_t>(control & 0x0Fu, size - at);
        steps.push_back(
            {Ms{(control >> 4) * 9}, std::string(reinterpret_cast<const char*>(data) + at, count)});
        at += count;
    }
    return steps;
}

/// The frames of `line` when time plays no part: the first STX "42" after the end of the last
/// frame starts one, the first ETX after it ends it.
std::vector<std::string> framesWithoutTime(const std::string& line) {
    static const std::string start{
        "\x02"
        "42"};
    std::vector<std::string> frames;
    std::size_t from = 0;
    for (;;) {
        const std::size_t marker = line.find(start, from);
        if (marker == std::string::npos) {
            return frames;
        }
        const std::size_t end = line.find('\x03', marker + start.size());
        if (end == std::string::npos) {
            return frames;
        }
        frames.push_back(line.substr(marker + start.size(), end - marker - start.size()));
        from = end + 1;
    }
}

std::int64_t ticksAt(Ms now) {
    return now / ReplyMatcher::tick;
}

/// A matcher whose sink checks the order of events and the time rule as they come.
class CheckedMatcher {
public:
    CheckedMatcher()
        : matcher_([this](MatcherEvent event, std::string_view data) { onEvent(event, data); }) {}

    void arm() {
        matcher_.arm();
        require(expectArmed_ == false && matcher_.state() == ReplyMatcher::State::waiting,
                "arming leads to waiting");
    }

    void feed(const std::string& bytes, Ms now) {
        now_ = now;
        matcher_.feed(bytes, now);
        fed_ += bytes.size();
        checkState();
    }

    void checkTimeout(Ms now) {
        now_ = now;
        matcher_.checkTimeout(now);
        checkState();
    }

    const std::vector<std::string>& frames() const { return frames_; }
    bool timedOut() const { return timeouts_ > 0; }

private:
    void onEvent(MatcherEvent event, std::string_view data) {
        switch (event) {
            case MatcherEvent::armed:
                require(!collectingSince_, "arming never comes in the middle of a frame");
                expectArmed_ = false;
                break;
            case MatcherEvent::collecting:
                require(!collectingSince_ && !expectArmed_, "a start marker is found only while waiting");
                collectingSince_ = now_;
                break;
            case MatcherEvent::delivered:
                require(collectingSince_.has_value(), "only a collected frame is delivered");
                require(ticksAt(now_) <= ticksAt(*collectingSince_) + ReplyMatcher::timeoutTicks,
                        "a frame is delivered only within its time");
                require(data.find('\x03') == std::string_view::npos, "a frame's data holds no ETX");
                frames_.emplace_back(data);
                collectingSince_.reset();
                expectArmed_ = true;
                break;
            case MatcherEvent::timedOut:
                require(collectingSince_.has_value(), "only a collected frame times out");
                require(ticksAt(now_) > ticksAt(*collectingSince_) + ReplyMatcher::timeoutTicks,
                        "a frame times out only once its time has run out");
                collectingSince_.reset();
                ++timeouts_;
                break;
            case MatcherEvent::disarmed:
                collectingSince_.reset();
                break;
        }
    }

    void checkState() {
        require(!expectArmed_, "a delivered frame re-arms the matcher at once");
        require(matcher_.heldBytes() <= fed_, "the matcher holds no more than it was given");
        switch (matcher_.state()) {
            case ReplyMatcher::State::waiting:
                require(!collectingSince_, "waiting after a collecting event only via delivery or time-out");
                require(matcher_.heldBytes() <= 2, "waiting holds at most a partial start marker");
                break;
            case ReplyMatcher::State::collecting:
                require(collectingSince_.has_value(), "collecting follows its event");
                break;
            case ReplyMatcher::State::idle:
                require(timeouts_ > 0, "only a time-out leaves an armed matcher idle");
                require(matcher_.heldBytes() == 0, "an idle matcher holds nothing");
                break;
        }
    }

    ReplyMatcher matcher_;
    Ms now_{0};
    std::optional<Ms> collectingSince_;
    bool expectArmed_ = false;
    std::size_t fed_ = 0;
    int timeouts_ = 0;
    std::vector<std::string> frames_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Step> steps = stepsOf(data, size);
    std::string line;
    for (const Step& step : steps) {
        line += step.bytes;
    }
    const std::vector<std::string> expected = framesWithoutTime(line);

    // The input's pieces and clock.
    CheckedMatcher timed;
    timed.arm();
    Ms now{1000};
    for (const Step& step : steps) {
        now += step.advance;
        if (step.bytes.empty()) {
            timed.checkTimeout(now);
        } else {
            timed.feed(step.bytes, now);
        }
    }
    if (!timed.timedOut()) {
        require(timed.frames() == expected, "without a time-out every frame on the line is delivered");
    }

    // The same pieces with the clock standing still, and the whole line in one piece.
    CheckedMatcher pieces;
    pieces.arm();
    for (const Step& step : steps) {
        pieces.feed(step.bytes, Ms{1000});
    }
    require(pieces.frames() == expected, "pieces fed at one moment give the line's frames");
    CheckedMatcher whole;
    whole.arm();
    whole.feed(line, Ms{1000});
    require(whole.frames() == expected, "the whole line gives its frames");
    return 0;
}
