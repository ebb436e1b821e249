#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/clerk_texts.h"
#include "base/monotonic_clock.h"
#include "service/api/card_operation_record.h"

namespace roomcard {

/// A notification for the clerk: its title and its text (Big5 or ASCII, as the core's texts are).
struct TrayNotice {
    std::string title;
    std::string text;

    bool operator==(const TrayNotice&) const = default;
};

/// Which ended card operations earn a notification: a failure the front-desk software asked for
/// (route or API; the clerk who pressed a button has its error box), at most one per
/// `spacing` of the monotonic clock; the failures in between show in the tooltip only.
///
/// Threads: window thread only.
class TrayNotices {
public:
    static constexpr std::chrono::milliseconds defaultSpacing{30'000};

    explicit TrayNotices(const MonotonicClock& clock, std::chrono::milliseconds spacing = defaultSpacing)
        : clock_(clock), spacing_(spacing) {}

    /// The notification for `record`, room first, when it earns one now.
    std::optional<TrayNotice> noticeFor(const CardOperationRecord& record, ClerkLanguage language);

private:
    const MonotonicClock& clock_;
    std::chrono::milliseconds spacing_;
    std::optional<std::chrono::milliseconds> lastShown_;
};

}  // namespace roomcard
