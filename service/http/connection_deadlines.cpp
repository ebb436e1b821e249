#include "service/http/connection_deadlines.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace roomcard {

namespace {

ConnectionDeadlines::Duration scale(ConnectionDeadlines::Duration duration, double factor) {
    return std::chrono::duration_cast<ConnectionDeadlines::Duration>(duration * factor);
}

}  // namespace

ConnectionDeadlines ConnectionDeadlines::scaled(double factor) const {
    ConnectionDeadlines result;
    result.firstByte = scale(firstByte, factor);
    result.head = scale(head, factor);
    result.bodyStall = scale(bodyStall, factor);
    result.bodyTotal = scale(bodyTotal, factor);
    result.answer = scale(answer, factor);
    // Not shortened: a shorter wait only makes it likelier that a test's client sees a reset
    // instead of its answer.
    result.linger = linger;
    return result;
}

double ConnectionDeadlines::scaleFrom(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const double factor = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !(factor > 0.0 && factor < 1.0)) {
        return 1.0;
    }
    return factor;
}

ConnectionDeadlines ConnectionDeadlines::fromEnvironment() {
    const char* text = std::getenv("ROOMCARD_TEST_DEADLINE_SCALE");
    return ConnectionDeadlines{}.scaled(text == nullptr ? 1.0 : scaleFrom(text));
}

DueDeadline dueDeadline(ConnectionPhase phase, const ConnectionTimes& times,
                        const ConnectionDeadlines& limits) {
    switch (phase) {
        case ConnectionPhase::AwaitingFirstByte:
            return {times.accepted + limits.firstByte, DeadlineOutcome::Close};
        case ConnectionPhase::ReadingHead:
            return {times.accepted + limits.head, DeadlineOutcome::RequestTimeout};
        case ConnectionPhase::ReadingBody:
            return {std::min(times.lastBodyBytes + limits.bodyStall, times.bodyStarted + limits.bodyTotal),
                    DeadlineOutcome::RequestTimeout};
        case ConnectionPhase::Serving:
            return {};
        case ConnectionPhase::Answering:
            return {times.answerStarted + limits.answer, DeadlineOutcome::Close};
    }
    return {};
}

}  // namespace roomcard
