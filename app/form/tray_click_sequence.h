#pragma once

#include <cstdint>

namespace roomcard {

/// Finds double clicks of the right and middle buttons among the tray icon's single clicks.
///
/// Qt reports a double click on the tray icon only for the left button. Where the platform
/// reports every click of the other buttons (Windows), two clicks of the same button within the
/// double-click interval make a double click. Times are in milliseconds of a monotonic clock,
/// passed in so that the rule is tested without waiting.
class TrayClickSequence {
public:
    enum class Button { Right, Middle };

    explicit TrayClickSequence(std::int64_t intervalMs) : intervalMs_(intervalMs) {}

    /// A single click of `button` at `timeMs`; true when it completes a double click.
    bool click(Button button, std::int64_t timeMs) {
        const bool pair = hasLast_ && last_.button == button && timeMs - last_.timeMs <= intervalMs_;
        // The click that completes a double click does not start the next one.
        hasLast_ = !pair;
        last_ = Click{button, timeMs};
        return pair;
    }

    /// Forgets the last click (a double click was seen another way).
    void reset() { hasLast_ = false; }

private:
    struct Click {
        Button button;
        std::int64_t timeMs;
    };

    std::int64_t intervalMs_;
    bool hasLast_ = false;
    Click last_{Button::Right, 0};
};

}  // namespace roomcard
