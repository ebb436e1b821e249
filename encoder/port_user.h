#pragma once

#include <chrono>
#include <string_view>

namespace roomcard {

/// A component attached to the encoder port. Every call comes on the port thread, one at a time,
/// and may block that thread (for instance to hand a reply to the window thread and wait).
/// A user must not open, close or renumber the port from these calls.
class PortUser {
public:
    virtual ~PortUser() = default;
    /// The port has opened; `now` is the port clock's reading.
    virtual void portOpened(std::chrono::milliseconds now) = 0;
    /// A close has begun: nothing received from here on is passed on. The device may already be
    /// closing.
    virtual void portClosing() = 0;
    /// The cycle is over: nothing more is called until the next open.
    virtual void portClosed() = 0;
    /// Bytes received, in order of arrival; `now` is when the port took them from the device.
    virtual void bytesReceived(std::string_view bytes, std::chrono::milliseconds now) = 0;
    /// Called at least every 50 ms while the port is open and no received bytes wait to be passed on.
    virtual void checkTimer(std::chrono::milliseconds now) = 0;
};

}  // namespace roomcard
