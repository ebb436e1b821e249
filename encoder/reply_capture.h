#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/window_thread.h"
#include "encoder/encoder_port.h"
#include "encoder/port_user.h"
#include "encoder/reply_matcher.h"

namespace roomcard {

/// Captures the encoder's reply frames on the port (the component `replyCapture`) and hands
/// each one to the window thread.
///
/// Its matcher belongs to the port thread. Armed when the port opens, disarmed (buffer
/// released) when it closes. A frame is delivered the moment its ETX has been received: its
/// data is copied and handed to the window thread, and the port thread waits until the handler
/// has run before it scans on, so frames are delivered one at a time, in order.
class ReplyCapture final : public PortUser {
public:
    /// Runs on the window thread with the data of each frame, markers left out. An error it
    /// throws goes to the error display; the capture goes on as after a delivered frame.
    using PacketHandler = std::function<void(std::string_view data)>;
    /// The window's standard error display; runs on the window thread in a step of its own,
    /// after the port thread has gone on.
    using ErrorDisplay = std::function<void(const std::string& message)>;
    /// Runs on the port thread the moment a frame is complete, before it is handed over: the
    /// window thread may run the handler much later, after a card sequence it runs itself.
    using ArrivalNote = std::function<void()>;

    /// Attaches itself to `port`. Without `showError`, a handler's error goes to standard error.
    ReplyCapture(EncoderPort& port, WindowThread& window, PacketHandler onPacket,
                 ErrorDisplay showError = {});
    /// Detaches itself from the port.
    ~ReplyCapture() override;

    ReplyCapture(const ReplyCapture&) = delete;
    ReplyCapture& operator=(const ReplyCapture&) = delete;

    /// Set before the port first opens; the port thread reads it afterwards.
    void setArrivalNote(ArrivalNote note) { arrivalNote_ = std::move(note); }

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
    ErrorDisplay showError_;
    ArrivalNote arrivalNote_;
    ReplyMatcher matcher_;
};

}  // namespace roomcard
