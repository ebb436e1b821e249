#include "encoder/card_sequences.h"

#include <exception>

#include "encoder/card_frames.h"

namespace roomcard {

namespace {

/// Opens the port, runs `steps` and closes the port whatever happened in them.
void runPortCycle(EncoderPort& port, const std::function<void()>& steps) {
    port.open();
    std::exception_ptr stepError;
    try {
        steps();
    } catch (...) {
        stepError = std::current_exception();
    }
    port.close();
    if (stepError) {
        std::rethrow_exception(stepError);
    }
}

/// Hands `frame` to the port; returns the moment of the hand-over, from which the next pause counts.
std::chrono::steady_clock::time_point handOver(EncoderPort& port, const std::string& frame) {
    port.sendString(frame);
    return std::chrono::steady_clock::now();
}

/// Hands the sequence's first frame over and tells whoever counts from it.
std::chrono::steady_clock::time_point handOverFirst(EncoderPort& port, const std::string& frame,
                                                    const FirstCommandNote& noteFirstCommand) {
    const auto at = handOver(port, frame);
    if (noteFirstCommand) {
        noteFirstCommand(at);
    }
    return at;
}

}  // namespace

void runReadCardSequence(EncoderPort& port, const SleepUntil& sleepUntil,
                         const FirstCommandNote& noteFirstCommand, const BeforeFirstFrame& beforeFirstFrame) {
    runPortCycle(port, [&] {
        if (beforeFirstFrame) {
            beforeFirstFrame();
        }
        sleepUntil(handOverFirst(port, frame010(), noteFirstCommand) + framePause);
        handOver(port, frame012());
    });
}

void runWriteCardSequence(EncoderPort& port, const std::function<std::string()>& composeRecord,
                          const std::function<void(std::string_view)>& logEncoderLine,
                          const SleepUntil& sleepUntil, const FirstCommandNote& noteFirstCommand,
                          const BeforeFirstFrame& beforeFirstFrame) {
    runPortCycle(port, [&] {
        const std::string record = composeRecord();
        // Built before the record is logged: a record the frame refuses is neither logged nor sent.
        const std::string frame = writeFrame(record);
        if (beforeFirstFrame) {
            beforeFirstFrame();
        }
        logEncoderLine("%%%" + record);
        sleepUntil(handOverFirst(port, frame, noteFirstCommand) + framePause);
        sleepUntil(handOver(port, frame011()) + framePause);
        handOver(port, frame012());
    });
}

}  // namespace roomcard
