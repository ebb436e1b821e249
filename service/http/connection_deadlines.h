#pragma once

#include <chrono>
#include <string_view>

namespace roomcard {

/// How long a client may take over each step of its one request. A client that holds a
/// connection without finishing its request costs a descriptor the desk may need.
struct ConnectionDeadlines {
    using Duration = std::chrono::steady_clock::duration;
    /// From the accept to the first byte; a silent client is closed without an answer.
    Duration firstByte = std::chrono::seconds(10);
    /// From the accept to the end of the head; then 408.
    Duration head = std::chrono::seconds(10);
    /// Between two pieces of the body; then 408.
    Duration bodyStall = std::chrono::seconds(10);
    /// From the end of the head to the end of the body; then 408.
    Duration bodyTotal = std::chrono::seconds(60);
    /// For the client to take its answer; then the answer is dropped.
    Duration answer = std::chrono::seconds(10);
    /// After an answer to a request not read to its end: how long what the client still sends
    /// is read and dropped before the close, so that it sees the answer rather than a reset.
    Duration linger = std::chrono::seconds(1);

    /// Every deadline but `linger` multiplied by `factor`.
    ConnectionDeadlines scaled(double factor) const;

    /// The deadlines above, shortened by the factor in the environment variable
    /// ROOMCARD_TEST_DEADLINE_SCALE when it holds a number above 0 and below 1 ("0.05" makes
    /// 10 s into half a second). Meant for tests, which would otherwise wait 10 s per case;
    /// anything else in it, and a factor that would lengthen them, is ignored.
    static ConnectionDeadlines fromEnvironment();

    /// The factor that a ROOMCARD_TEST_DEADLINE_SCALE value gives: 1 unless it is a number
    /// above 0 and below 1.
    static double scaleFrom(std::string_view text);
};

/// Where a connection stands, as far as its deadline is concerned.
enum class ConnectionPhase {
    /// Accepted; nothing received yet.
    AwaitingFirstByte,
    /// Some of the head received.
    ReadingHead,
    /// The head was admitted; the body is being read.
    ReadingBody,
    /// Its access check, its turn at the card or its handler is under way: the service, not the
    /// client, is taking the time, so no deadline runs.
    Serving,
    /// The answer is being written.
    Answering,
};

/// What happens when a connection's deadline passes.
enum class DeadlineOutcome {
    /// No deadline in this phase.
    None,
    /// Closed without an answer.
    Close,
    /// Answered 408 and closed.
    RequestTimeout,
};

/// The moments a connection's deadlines are counted from.
struct ConnectionTimes {
    std::chrono::steady_clock::time_point accepted;
    std::chrono::steady_clock::time_point bodyStarted;
    std::chrono::steady_clock::time_point lastBodyBytes;
    std::chrono::steady_clock::time_point answerStarted;
};

struct DueDeadline {
    std::chrono::steady_clock::time_point at;
    DeadlineOutcome outcome = DeadlineOutcome::None;
};

/// The deadline that holds for a connection in `phase`, and what passing it means.
DueDeadline dueDeadline(ConnectionPhase phase, const ConnectionTimes& times,
                        const ConnectionDeadlines& limits);

}  // namespace roomcard
