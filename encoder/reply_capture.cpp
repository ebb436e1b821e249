#include "encoder/reply_capture.h"
#include "base/console_text.h"

#include <iostream>
#include <string>
#include <utility>

namespace roomcard {

ReplyCapture::ReplyCapture(EncoderPort& port, WindowThread& window, PacketHandler onPacket,
                           ErrorDisplay showError)
    : port_(port),
      window_(window),
      onPacket_(std::move(onPacket)),
      showError_(std::move(showError)),
      matcher_([this](MatcherEvent event, std::string_view data) { matcherEvent(event, data); }) {
    port_.attach(*this);
}

ReplyCapture::~ReplyCapture() {
    port_.detach(*this);
}

void ReplyCapture::portOpened(std::chrono::milliseconds) {
    matcher_.arm();
}

void ReplyCapture::portClosing() {
    matcher_.disarm();
}

void ReplyCapture::portClosed() {
    matcher_.disarm();
}

void ReplyCapture::bytesReceived(std::string_view bytes, std::chrono::milliseconds now) {
    matcher_.feed(bytes, now);
}

void ReplyCapture::checkTimer(std::chrono::milliseconds now) {
    matcher_.checkTimeout(now);
}

void ReplyCapture::matcherEvent(MatcherEvent event, std::string_view data) {
    port_.recordTraffic(matcherEventName(event), data);
    if (event != MatcherEvent::delivered) {
        return;
    }
    // The handler may run only after the port has closed and released its receive buffer
    // (a window thread busy with a card sequence serves it during the close), so it gets a copy.
    const std::string reply(data);
    if (arrivalNote_) {
        arrivalNote_();
    }
    // Port thread: waits until the window thread has run the handler, and no longer. An error
    // of the handler is shown in a step of its own that nobody waits for, so a message box that
    // stays up holds neither the port thread nor the frames behind this one.
    window_.run([this, &reply] {
        std::string error;
        try {
            onPacket_(reply);
            return;
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "Unknown error in the reply handler";
        }
        window_.post([show = showError_, error] {
            if (show) {
                show(error);
            } else {
                printErrorLine(error);
            }
        });
    });
}

}  // namespace roomcard
