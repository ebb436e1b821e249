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

}  // namespace

void runReadCardSequence(EncoderPort& port, const SleepUntil& sleepUntil) {
    runPortCycle(port, [&] {
        sleepUntil(handOver(port, frame010()) + framePause);
        handOver(port, frame012());
    });
}

void runWriteCardSequence(EncoderPort& port, const std::function<std::string()>& composeRecord,
                          const std::function<void(std::string_view)>& logEncoderLine,
                          const SleepUntil& sleepUntil) {
    runPortCycle(port, [&] {
        const std::string record = composeRecord();
        // Built before the record is logged: a record the frame refuses is neither logged nor sent.
        const std::string frame = writeFrame(record);
        logEncoderLine("%%%" + record);
        sleepUntil(handOver(port, frame) + framePause);
        sleepUntil(handOver(port, frame011()) + framePause);
        handOver(port, frame012());
    });
}

}  // namespace roomcard
