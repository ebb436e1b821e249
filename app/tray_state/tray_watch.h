#pragma once

#include <ctime>
#include <functional>
#include <optional>

#include "app/tray_state/tray_notices.h"
#include "app/tray_state/tray_picture.h"
#include "base/monotonic_clock.h"
#include "service/api/card_desk_status.h"

namespace roomcard {

/// The tray's picture as both views keep it: what to draw when the desk's status changes, and
/// which ended operations earn a notification. The view looks at the status every
/// `lookInterval` and at every operation's start and end, and draws what this gives it.
///
/// Threads: window thread only.
class TrayWatch {
public:
    /// How often the view reads the status: a look at the device node, never an open.
    static constexpr int lookIntervalMs = 2000;

    TrayWatch(const MonotonicClock& clock, ClerkLanguage language,
              std::function<std::tm(std::time_t)> localTime);

    /// The picture for `status`, when it differs from the one drawn last (the first always does).
    std::optional<TrayPicture> look(const CardDeskStatus& status);
    /// The notification `record` earns, if any.
    std::optional<TrayNotice> operationEnded(const CardOperationRecord& record) {
        return notices_.noticeFor(record, language_);
    }

    ClerkLanguage language() const { return language_; }

private:
    TrayNotices notices_;
    ClerkLanguage language_;
    std::function<std::tm(std::time_t)> localTime_;
    std::optional<TrayPicture> drawn_;
};

}  // namespace roomcard
