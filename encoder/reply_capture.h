#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "encoder/encoder_port.h"
#include "encoder/port_user.h"
#include "encoder/reply_matcher.h"
#include "encoder/window_thread.h"

namespace roomcard {

/// Captures the encoder's reply frames on the port (the component `ApdDataPacket1`) and hands
/// each one to the window thread.
///
/// Its matcher belongs to the port thread. Armed when the port opens, disarmed (buffer
/// released) when it closes. A frame is delivered the moment its ETX has been received: its
/// data is copied and handed to the window thread, and the port thread waits until the handler
/// has run before it scans on, so frames are delivered one at a time, in order.
class ReplyCapture final : public PortUser {
public:
    /// Runs on the window thread with the data of each frame, markers left out. An error it
    /// throws is its own to report; the capture goes on regardless.
    using PacketHandler = std::function<void(std::string_view data)>;

    /// Attaches itself to `port`.
    ReplyCapture(EncoderPort& port, WindowThread& window, PacketHandler onPacket);
    /// Detaches itself from the port.
    ~ReplyCapture() override;

    ReplyCapture(const ReplyCapture&) = delete;
    ReplyCapture& operator=(const ReplyCapture&) = delete;

    void portOpened(std::chrono::milliseconds now) override;
    void portClosing() override;
    void portClosed() override;
    void bytesReceived(std::string_view bytes, std::chrono::milliseconds now) override;
    void checkTimer(std::chrono::milliseconds now) override;

private:
    /// Port thread: records the matcher's event and delivers a complete frame.
    void matcherEvent(MatcherEvent event, std::string_view data);

    EncoderPort& port_;
    WindowThread& window_;
    PacketHandler onPacket_;
    ReplyMatcher matcher_;
};

}  // namespace roomcard
