#include "app/form1.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace roomcard {

/// The parts that drive the encoder and serve HTTP.
struct TForm1::Link {
    std::uint16_t comNumber = 2;
};

TForm1::TForm1(HandOverQueue& window) : window_(window), link_(std::make_unique<Link>()) {}

TForm1::~TForm1() = default;

void TForm1::setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

void TForm1::load(std::uint16_t /*httpPort*/) {}

void TForm1::end() {}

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
