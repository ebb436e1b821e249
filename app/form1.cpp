#include "app/form1.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "service/http_listener.h"
#include "service/request_trace.h"

namespace roomcard {

/// The parts that drive the encoder and serve HTTP.
struct TForm1::Link {
    Link(TForm1& form, HandOverQueue& window)
        : IdHTTPServer1([&form](const HttpRequest& request,
                                HttpResponse& response) { form.IdHTTPServer1CommandGet(request, response); },
                        window) {}

    std::uint16_t comNumber = 2;
    HttpListener IdHTTPServer1;
};

TForm1::TForm1(HandOverQueue& window) : window_(window), link_(std::make_unique<Link>(*this, window)) {}

TForm1::~TForm1() = default;

void TForm1::setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

void TForm1::load(std::uint16_t httpPort) { link_->IdHTTPServer1.start("0.0.0.0", httpPort); }

void TForm1::end() {
    // Running card operations of requests end before the port closes under them.
    runGuarded([&] { link_->IdHTTPServer1.stop(); });
}

void TForm1::setRgPortItemIndex(int index) {
    index = std::clamp(index, -1, 15);
    if (index == rgPortItemIndex_) {
        return;
    }
    rgPortItemIndex_ = index;
    if (hooks_.rgPortChanged) {
        hooks_.rgPortChanged(index);
    }
    // Unchecking every button is no click; checking a new one is.
    if (index >= 0) {
        rgPortClick();
    }
}

std::uint16_t TForm1::comNumber() const { return link_->comNumber; }

void TForm1::setComNumber(std::uint16_t number) { link_->comNumber = number; }

void TForm1::btnReadClick() {}

void TForm1::btnWriteCardClick() {}

void TForm1::btnExitClick() {
    if (hooks_.requestTerminate) {
        hooks_.requestTerminate();
    }
}

void TForm1::rgPortClick() { setComNumber(static_cast<std::uint16_t>(std::max(rgPortItemIndex_, 0))); }

void TForm1::IdHTTPServer1CommandGet(const HttpRequest& request, HttpResponse& response) {
    for (const std::string& text : requestTraceTexts(request)) {
        LogRequestLine(text);
    }
    routeRequest(request, response, *this, std::chrono::system_clock::now());
}

void TForm1::runAsOneCardOperation(const std::function<void()>& operation) { operation(); }

void TForm1::setCardFieldText(CardFieldName field, std::string_view value) {
    // Request thread: the field belongs to the window thread, which sets it while this waits.
    window_.run([&] {
        switch (field) {
            case CardFieldName::CheckIn:
                fields_.edCI.setText(value);
                break;
            case CardFieldName::CheckOut:
                fields_.edCO.setText(value);
                break;
            case CardFieldName::RoomNo:
                fields_.edRoomNo.setText(value);
                break;
        }
        if (hooks_.cardFieldsChanged) {
            hooks_.cardFieldsChanged();
        }
    });
}

void TForm1::ApdDataPacket1Packet(std::string_view data) {
    const auto zero = data.find('\0');
    const std::string text(zero == std::string_view::npos ? data : data.substr(0, zero));
    {
        std::lock_guard lock(lastReplyMutex_);
        LastReply = text;
    }
    LogEncoderLine(text);
}

void TForm1::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void TForm1::showError(const std::string& message) {
    if (hooks_.showError) {
        hooks_.showError(message);
    } else {
        std::cerr << message << '\n';
    }
}

void TForm1::AddLogLine(std::string_view text) {
    window_.run([&] { log_.insertTop(text); });
}

void TForm1::LogRequestLine(std::string_view text) { AddLogLine("## " + std::string(text)); }

void TForm1::LogEncoderLine(std::string_view text) { AddLogLine("** " + std::string(text)); }

std::string TForm1::lastReply() const {
    std::lock_guard lock(lastReplyMutex_);
    return LastReply;
}

}  // namespace roomcard
