#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace roomcard {

/// What the reply matcher tells its caller, in the order it happens.
enum class MatcherEvent {
    armed,       ///< now looking for a start marker
    collecting,  ///< a start marker is complete; the time-out runs
    delivered,   ///< a frame is complete; its data comes with the event, the matcher re-arms next
    timedOut,    ///< the end marker did not come in time; the frame's bytes are dropped
    disarmed,    ///< stopped; whatever was held is dropped
};

/// Name of an event as the traffic log writes it.
std::string_view matcherEventName(MatcherEvent event);

/// Cuts the encoder's reply frames, STX "42" data ETX, out of the received bytes.
///
/// An incremental state machine (idle, waiting, collecting) fed bytes with the time they came;
/// it knows nothing of ports, threads or clocks. Events, complete frames among them, go to the
/// sink synchronously, in order; the matcher goes on only when the sink has returned.
class ReplyMatcher {
public:
    /// Receives each event; `data` is the frame's data (markers left out) for `delivered` and
    /// empty otherwise, and stays valid only during the call. The sink must not call back into
    /// the matcher.
    using Sink = std::function<void(MatcherEvent event, std::string_view data)>;

    /// The three states.
    enum class State { idle, waiting, collecting };

    /// Ticks of this length count the time-out.
    static constexpr std::chrono::milliseconds tick{55};
    /// A frame times out once the tick count exceeds the count at its start marker by more than this.
    static constexpr std::int64_t timeoutTicks = 2;

    explicit ReplyMatcher(Sink sink);

    /// Starts looking for a frame with an empty receive buffer, whatever the state was.
    void arm();

    /// Stops, dropping any partial frame and releasing the receive buffer.
    void disarm();

    /// Back to the initial state (idle, nothing held) without telling the sink.
    void reset();

    /// Takes bytes received at `now`. A frame whose time has run out by `now` is dropped first,
    /// so an end marker that comes too late never completes it. Bytes taken while idle are dropped.
    void feed(std::string_view bytes, std::chrono::milliseconds now);

    /// Drops the frame being collected if its time has run out by `now`.
    void checkTimeout(std::chrono::milliseconds now);

    State state() const { return state_; }

    /// Bytes held for a frame that may still complete.
    std::size_t heldBytes() const { return buffer_.size(); }

private:
    /// Scans the receive buffer from pos_ on, delivering every frame it completes.
    void scan(std::chrono::milliseconds now);

    /// Drops the bytes that can no longer belong to a frame.
    void compact();

    static std::int64_t ticksAt(std::chrono::milliseconds now) { return now / tick; }

    Sink sink_;
    State state_ = State::idle;
    std::string buffer_;           // received bytes that may still belong to a frame
    std::size_t pos_ = 0;          // next byte of buffer_ to scan
    std::size_t markerStart_ = 0;  // first byte of a (partial) start marker in buffer_
    std::size_t matched_ = 0;      // bytes of the start marker matched so far
    std::int64_t startTick_ = 0;   // tick count when the start marker completed
};

}  // namespace roomcard
