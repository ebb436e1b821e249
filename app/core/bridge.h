#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/card_desk/encoder_desk.h"
#include "app/card_fields/card_field.h"
#include "app/form/activity_log.h"
#include "app/form/hand_over_queue.h"
#include "app/form/operator_notices.h"
#include "app/http_front/http_front.h"
#include "service/access/access_settings.h"
#include "service/http/http_request.h"
#include "service/http/http_response.h"
#include "service/routes/card_desk.h"

namespace roomcard {

/// The main window's logic without its widgets: the form (card fields, activity log, port
/// choice, the mode's hooks), and the composition of the card desk (EncoderDesk) and the HTTP
/// front (HttpFront) it is given to. Either window view (app/qt/ or app/win32/, chosen in CMake)
/// and headless mode drive this one object.
///
/// Threads: constructed, loaded and ended on the window thread, the owner of `window`. The card
/// fields and the activity log are touched on the window thread only; other threads reach them
/// through the hand-over queue.
class Bridge final : public OperatorNotices {
public:
    /// What the surrounding mode (window or headless) supplies.
    struct Hooks {
        /// Window thread: shows an error in the message box (headless: standard error). A setup
        /// error's text carries its explanation below the message.
        std::function<void(const std::string& message)> showError;
        /// Window thread: the "Select Port" dialog; nullopt when cancelled. Empty in headless mode.
        std::function<std::optional<std::uint16_t>()> promptForPort;
        /// Window thread: asks the event loop to end after the current message.
        std::function<void()> requestTerminate;
        /// Window thread: the radio group's selection changed (for the widget to follow).
        std::function<void(int itemIndex)> portChoiceChanged;
        /// Window thread, after the fact: a card operation of any source started its sequence.
        std::function<void()> cardOperationStarted;
        /// Window thread, after the fact: a card operation of any source ended; the status
        /// already tells it as the last one.
        std::function<void(const CardOperationRecord& record)> cardOperationEnded;
    };

    explicit Bridge(HandOverQueue& window);
    ~Bridge() override;

    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    void setHooks(Hooks hooks);

    /// Who may use the HTTP service; call before load(). Open to every client by default.
    void setAccessSettings(AccessSettings settings);

    /// Where the card journal is kept; call before load(). The platform's state folder by default.
    void setJournalDirectory(std::filesystem::path directory) { journalDirectory_ = std::move(directory); }

    /// How many days the card journal keeps its records; call before load(). 400 by default.
    void setJournalDays(int days) { journalLimits_.days = days; }

    /// Completes loading: the journal opens and the HTTP listener starts on the listen address
    /// and `httpPort`, behind the access settings. When they let any computer in, a warning goes
    /// to standard error and becomes the activity log's first line. Throws ExplainedError: the
    /// bind error text with what usually mends it.
    void load(std::uint16_t httpPort = 4444);

    /// Where the HTTP listener listens, "address:port", once loaded.
    std::string listenAddress() const { return front_.listenAddress(); }

    /// The orderly end: card operations that wait for their turn are abandoned (their requests
    /// are answered 503), the HTTP listener stops once every request thread has ended (the
    /// running card operation finishes and is answered), the encoder port closes if open, and
    /// errors still posted to the window thread are shown. Window thread; errors are shown, the
    /// end goes on. Afterwards no other thread reaches this object.
    void end();

    // --- components, window thread only ---
    CardFields& cardFields() { return fields_; }
    ActivityLog& activityLog() { return log_; }
    EncoderDesk& cardDesk() { return desk_; }
    HttpFront& httpFront() { return front_; }

    /// `portChoice.ItemIndex`: -1 none, 0 "X", 1..15. Clamped to -1..15; a change to another item
    /// than -1 checks it and runs onPortChoiceClick, as an operator's click does.
    int portChoiceIndex() const { return portChoiceIndex_; }
    void setPortChoiceIndex(int index);

    /// `encoderPort.ComNumber`.
    std::uint16_t comNumber() const { return desk_.comNumber(); }
    void setComNumber(std::uint16_t number) { desk_.setComNumber(number); }

    // --- handlers ---
    /// The read-card sequence; window thread (button) or a request's thread (route).
    void readCard() { desk_.readCard(); }
    /// The write-card sequence with the record the fields make; window thread (button).
    void writeCard() { desk_.writeCard(); }
    /// Shows `values` and writes the record they make; a request's thread.
    void writeCard(const CardFieldValues& values) { desk_.writeCard(values); }
    void showCardFields(const CardFieldValues& values) { desk_.showCardFields(values); }
    void exitProgram();
    void onPortChoiceClick();
    /// Request thread, or the listener's io thread for a route that never blocks: the trace
    /// (posted to the window thread without waiting), then the route.
    void handleRequest(const HttpRequest& request, HttpResponse& response) {
        front_.handleRequest(request, response);
    }
    void traceRequest(const HttpRequest& request) { front_.traceRequest(request); }
    void answerRequest(const HttpRequest& request, HttpResponse& response) {
        front_.answerRequest(request, response);
    }
    /// Window thread: a complete encoder reply.
    void onEncoderReply(std::string_view data) { desk_.onEncoderReply(data); }
    /// The text of the latest encoder reply; any thread.
    std::string lastReply() const { return desk_.lastReply(); }

    // --- what the operator sees (OperatorNotices) ---
    void runGuarded(const std::function<void()>& handler) override;
    void showError(const std::string& message) override;
    void addLogLine(std::string_view text) override;
    void addRequestLine(std::string_view text) override;
    void addEncoderLine(std::string_view text) override;
    void addPrefixedLogLine(std::string_view prefix, std::string_view text);

    HandOverQueue& windowThread() { return window_; }

    /// The card desk's status, the one `/api/v1/status` tells; any thread.
    CardDeskStatus deskStatus() const { return front_.deskStatus(); }

private:
    HandOverQueue& window_;
    Hooks hooks_;
    AccessSettings access_;
    std::filesystem::path journalDirectory_;
    CardJournal::Limits journalLimits_;
    int portChoiceIndex_ = 1;
    // Declared before the desk and the front, so that they go first: the front stops (its
    // running card operation ends) before the desk closes the port, and both before the fields
    // and the log go.
    CardFields fields_;
    ActivityLog log_;
    EncoderDesk desk_;
    HttpFront front_;
};

}  // namespace roomcard
