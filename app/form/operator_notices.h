#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace roomcard {

/// What the clerk at the window sees of the parts behind it: lines in the activity log and error
/// boxes. The card desk and the HTTP front tell the operator through it; Bridge, which owns the
/// log and the mode's hooks, implements it.
class OperatorNotices {
public:
    virtual ~OperatorNotices() = default;

    /// Any thread: a line of the activity log as it stands; returns once the log holds it.
    virtual void addLogLine(std::string_view text) = 0;
    /// Any thread: a trace line of a request ("## ") or of the encoder ("** ").
    virtual void addRequestLine(std::string_view text) = 0;
    virtual void addEncoderLine(std::string_view text) = 0;

    /// Window thread: an error box (headless: standard error).
    virtual void showError(const std::string& message) = 0;
    /// Window thread: runs `handler`, showing its error in the box (with the explanation below
    /// it, for an ExplainedError).
    virtual void runGuarded(const std::function<void()>& handler) = 0;
};

}  // namespace roomcard
