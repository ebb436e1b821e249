#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "encoder/encoder_port.h"

namespace roomcard {

/// Blocks the calling thread until a time point; the sequences' pauses go through it.
using SleepUntil = std::function<void(std::chrono::steady_clock::time_point)>;

/// How much of a pause sleepOnThisThread waits out awake: the system's timer wakes a sleeper
/// 0.1 to 0.2 ms late, and a card operation would be late by as much at each pause.
inline constexpr std::chrono::microseconds awakeEndOfPause{300};

/// The plain wait of the sequences: the calling thread sleeps and serves nothing meanwhile. The
/// pause's last moment is spent awake, yielding to whatever else wants the core, so that the
/// next frame goes when the pause ends rather than when the timer gets round to it.
inline const SleepUntil sleepOnThisThread = [](std::chrono::steady_clock::time_point until) {
    std::this_thread::sleep_until(until - awakeEndOfPause);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
};

/// Told the moment the sequence's first command was handed to the port, on the caller's thread.
using FirstCommandNote = std::function<void(std::chrono::steady_clock::time_point)>;

/// Told on the caller's thread just before the sequence's first frame goes to the port, once the
/// port is open (and the write's record is made): from here on the card may be touched. It may
/// throw to stop the sequence before the frame; the port is closed then as after any error.
using BeforeFirstFrame = std::function<void()>;

/// The pause after each frame but the last, counted from the frame's hand-over to the port.
inline constexpr std::chrono::milliseconds framePause{1000};

/// The read-card sequence (`readCard`): opens the port, sends frame 010, pauses, sends
/// frame 012 and closes the port. Does not wait for, or look at, any reply.
///
/// Runs on the caller's thread. A failed open ends it at once with that error; after a
/// successful open the port is always closed, and an error of a step is rethrown after the
/// close (an error of the close itself is thrown in its place).
void runReadCardSequence(EncoderPort& port, const SleepUntil& sleepUntil = sleepOnThisThread,
                         const FirstCommandNote& noteFirstCommand = {},
                         const BeforeFirstFrame& beforeFirstFrame = {});

/// The write-card sequence (`writeCard`): opens the port, composes the card record,
/// logs "%%%" and the record, sends the write frame, pauses, sends frame 011, pauses, sends
/// frame 012 and closes the port. `composeRecord` and `logEncoderLine` are called on the
/// caller's thread; they hand their work to the window thread themselves. Errors as for
/// runReadCardSequence. `noteFirstCommand`, when given, learns when the first frame went to the
/// port, from which a reply's delay is counted.
void runWriteCardSequence(EncoderPort& port, const std::function<std::string()>& composeRecord,
                          const std::function<void(std::string_view)>& logEncoderLine,
                          const SleepUntil& sleepUntil = sleepOnThisThread,
                          const FirstCommandNote& noteFirstCommand = {},
                          const BeforeFirstFrame& beforeFirstFrame = {});

}  // namespace roomcard
