#include "app/form1.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>

#include "encoder/card_sequences.h"
#include "encoder/card_turn.h"
#include "encoder/encoder_port.h"
#include "encoder/monotonic_clock.h"
#include "encoder/reply_capture.h"
#include "encoder/setup_error_explanation.h"
#include "service/access_gate.h"
#include "service/http_listener.h"
#include "service/request_trace.h"
#include "service/socket_error_text.h"

namespace roomcard {

/// The parts that drive the encoder and serve HTTP.
struct TForm1::Link {
    Link(TForm1& form, HandOverQueue& window)
        : aPort(window, clock),
          ApdDataPacket1(
              aPort, window, [&form](std::string_view data) { form.ApdDataPacket1Packet(data); },
              [&form](const std::string& message) { form.showError(message); }),
          cardTurn(window),
          IdHTTPServer1(
              [this, &form](const HttpRequest& request, HttpResponse& response) {
                  // Request thread, or the io thread for a quick request. The gate is set before
                  // the listener starts and never changes after, so reading it here needs no
                  // lock. A refused request is not traced.
                  if (gate && gate->admit(request, response) != AccessVerdict::Admitted) {
                      return;
                  }
                  form.IdHTTPServer1CommandGet(request, response);
              },
              window,
              // The trace is posted without waiting, so only the card route blocks. A password
              // check takes a fraction of a second: with credentials set, every request gets a
              // thread of its own so that the io thread never waits for one.
              [this](const HttpRequest& request) {
                  return !routeMayBlock(request) && !(gate && gate->checksCredentials());
              }) {}

    SteadyMonotonicClock clock;
    EncoderPort aPort;
    ReplyCapture ApdDataPacket1;
    CardTurn cardTurn;                 // one card operation at a time, buttons and requests alike
    std::unique_ptr<AccessGate> gate;  // declared before the listener, whose requests use it
    HttpListener IdHTTPServer1;
};

TForm1::TForm1(HandOverQueue& window) : window_(window), link_(std::make_unique<Link>(*this, window)) {
    link_->aPort.setPortPrompt([this]() -> std::optional<std::uint16_t> {
        // Only an operator at the window can answer the dialog; a sequence run by a request, or
        // headless mode, fails with the port's own message instead.
        if (!window_.isCurrent() || !hooks_.promptForPort) {
            return std::nullopt;
        }
        return hooks_.promptForPort();
    });
    link_->aPort.setTrafficLogFailureHandler(
        [this](const std::filesystem::path& file, const std::string& message) {
            trafficLogNotWritten(file, message);
        });
    link_->aPort.setBackgroundErrorHandler([this](const std::string& message) {
        // Port thread: the error box belongs to the window thread. Nobody waits for it: the port
        // thread goes on, so the card operation and every close can end while the box is up.
        window_.post([this, message] { showError(message); });
    });
}

TForm1::~TForm1() = default;

void TForm1::setHooks(Hooks hooks) {
    hooks_ = std::move(hooks);
}

void TForm1::setAccessSettings(AccessSettings settings) {
    access_ = std::move(settings);
}

void TForm1::load(std::uint16_t httpPort) {
    link_->gate = std::make_unique<AccessGate>(
        access_.allowedClients, CredentialCheck(access_.userName, access_.passwordHash), link_->clock,
        // Posted: a refusal on the io thread must not wait for the window thread, which may be
        // waiting for the io thread in a stop.
        [this](const std::string& line) { window_.post([this, line] { LogRequestLine(line); }); });
    // Before the listener starts, so that it is the first line the log receives, before any request's.
    if (const auto warning = openAccessWarning(access_)) {
        std::cerr << "roomcard-bridge: " << *warning << std::endl;
        AddLogLine(*warning);
    }
    try {
        link_->IdHTTPServer1.start(access_.listenAddress, httpPort);
    } catch (const ListenerStartError& e) {
        SetupErrorFacts facts;
        facts.kind = e.kind();
        facts.system = thisDeskSystem();
        facts.reason = e.reason();
        facts.listenAddress = access_.listenAddress;
        facts.listenPort = httpPort;
        throw ExplainedError(e.what(), explainSetupError(facts));
    }
}

std::string TForm1::listenAddress() const {
    return access_.listenAddress + ":" + std::to_string(link_->IdHTTPServer1.port());
}

void TForm1::end() {
    // Window thread. Each step keeps the request threads away from what the next one ends.
    // 1. No card operation starts any more: those waiting for their turn give up without
    //    touching the encoder (their requests are answered 503); the running one goes on.
    link_->cardTurn.close();
    // 2. The listener stops accepting and waits, serving the window thread meanwhile, until
    //    every request thread has ended (the running card operation included) and its answer
    //    has been written.
    runGuarded([&] { link_->IdHTTPServer1.stop(); });
    // 3. Nothing else can reach the port now.
    runGuarded([&] { link_->aPort.close(); });
    // 4. Errors posted by the port's background work are shown before the form goes.
    window_.serve();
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

std::uint16_t TForm1::comNumber() const {
    return link_->aPort.comNumber();
}

void TForm1::setComNumber(std::uint16_t number) {
    link_->aPort.setComNumber(number);
}

void TForm1::btnReadClick() {
    const auto turn = link_->cardTurn.take();
    runReadCardSequence(link_->aPort);
}

void TForm1::btnWriteCardClick() {
    const auto turn = link_->cardTurn.take();
    runWriteCardSequence(
        link_->aPort,
        [this] {
            // The fields belong to the window thread; a request's thread waits for their texts.
            std::string record;
            window_.run([&] { record = fields_.cardRecord(); });
            return record;
        },
        [this](std::string_view line) { LogEncoderLine(line); });
}

void TForm1::btnExitClick() {
    if (hooks_.requestTerminate) {
        hooks_.requestTerminate();
    }
}

void TForm1::rgPortClick() {
    setComNumber(static_cast<std::uint16_t>(std::max(rgPortItemIndex_, 0)));
}

void TForm1::IdHTTPServer1CommandGet(const HttpRequest& request, HttpResponse& response) {
    // Request thread: the four trace lines go over to the window thread in one step, so they
    // stand together in the log and cost one hand-over rather than four. The request does not
    // wait for them: every later step of this request is queued behind them, so they still
    // reach the log first. A line the log cannot take is shown as the window thread's error.
    window_.post([this, texts = requestTraceTexts(request)] {
        runGuarded([&] {
            for (const std::string& text : texts) {
                LogRequestLine(text);
            }
        });
    });
    try {
        routeRequest(request, response, *this, std::chrono::system_clock::now());
    } catch (const CardTurn::Closed& e) {
        // The program is ending: the card operation was abandoned before it began, and the
        // client learns that rather than finding its connection cut.
        response.statusCode = 503;
        response.statusText = "Service Unavailable";
        response.bodyText = e.what();
    }
}

void TForm1::runAsOneCardOperation(const std::function<void()>& operation) {
    // The request's field settings, its sequence and its read of LastReply form one unit; the
    // sequence takes the turn again, which the holding thread may do.
    const auto turn = link_->cardTurn.take();
    operation();
}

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
    });
}

void TForm1::ApdDataPacket1Packet(std::string_view data) {
    const auto zero = data.find('\0');
    const std::string text(zero == std::string_view::npos ? data : data.substr(0, zero));
    {
        std::lock_guard lock(lastReplyMutex_);
        LastReply = text;
        ++replyCount_;
    }
    LogEncoderLine(text);
}

void TForm1::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ExplainedError& e) {
        showError(messageWithExplanation(e.what(), e.explanation()));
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

void TForm1::LogRequestLine(std::string_view text) {
    AddLogLine("## " + std::string(text));
}

void TForm1::LogEncoderLine(std::string_view text) {
    AddLogLine("** " + std::string(text));
}

std::string TForm1::lastReply() const {
    std::lock_guard lock(lastReplyMutex_);
    return LastReply;
}

std::uint64_t TForm1::replyCount() const {
    std::lock_guard lock(lastReplyMutex_);
    return replyCount_;
}

std::string TForm1::replySince(std::uint64_t count) const {
    std::lock_guard lock(lastReplyMutex_);
    return replyCount_ != count ? LastReply : std::string();
}

void TForm1::trafficLogNotWritten(const std::filesystem::path& file, const std::string& message) {
    // The thread that closed the port: the card operation goes on as it went; the operator and
    // whoever reads the service's standard error learn that the record is missing, and where.
    std::error_code ignored;
    const auto where = std::filesystem::absolute(file, ignored);
    std::cerr << "roomcard-bridge: traffic log " << (where.empty() ? file : where).string()
              << " not written: " << message
              << " (start the bridge in a folder it may write, such as its systemd unit's WorkingDirectory)"
              << std::endl;
    LogEncoderLine(file.filename().string() + " not written: " + message);
}

}  // namespace roomcard
