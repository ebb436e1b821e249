#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/card_fields/card_field.h"
#include "app/form/activity_log.h"
#include "app/form/hand_over_queue.h"
#include "encoder/card_sequences.h"
#include "service/access/access_settings.h"
#include "service/api/card_api_desk.h"
#include "service/http/http_request.h"
#include "service/http/http_response.h"
#include "service/routes/routes.h"

namespace roomcard {

/// The main window's logic without its widgets: it owns every component of the system (card
/// fields, activity log, encoder port with its reply capture, HTTP listener) and carries the
/// handlers. Either window view (app/qt/ or app/win32/, chosen in CMake) and headless mode
/// drive this one object.
///
/// Threads: constructed, loaded and ended on the window thread, the owner of `window`. The card
/// fields and the activity log are touched on the window thread only; other threads reach them
/// through the hand-over queue.
class Bridge final : public CardApiDesk {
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

    /// Completes loading: the HTTP listener starts on the listen address and `httpPort`, behind
    /// the access settings. When they let any computer in, a warning goes to standard error and
    /// becomes the activity log's first line. Throws ExplainedError: the bind error text with
    /// what usually mends it.
    void load(std::uint16_t httpPort = 4444);

    /// Where the HTTP listener listens, "address:port", once loaded.
    std::string listenAddress() const;

    /// The orderly end: card operations that wait for their turn are abandoned (their requests
    /// are answered 503), the HTTP listener stops once every request thread has ended (the
    /// running card operation finishes and is answered), the encoder port closes if open, and
    /// errors still posted to the window thread are shown. Window thread; errors are shown, the
    /// end goes on. Afterwards no other thread reaches this object.
    void end();

    // --- components, window thread only ---
    CardFields& cardFields() { return fields_; }
    ActivityLog& activityLog() { return log_; }

    /// `portChoice.ItemIndex`: -1 none, 0 "X", 1..15. Clamped to -1..15; a change to another item
    /// than -1 checks it and runs onPortChoiceClick, as an operator's click does.
    int portChoiceIndex() const { return portChoiceIndex_; }
    void setPortChoiceIndex(int index);

    /// `encoderPort.ComNumber`.
    std::uint16_t comNumber() const;
    void setComNumber(std::uint16_t number);

    // --- handlers ---
    /// The read-card sequence; window thread (button) or a request's thread (route).
    void readCard() override;
    /// The write-card sequence with the record the fields make; window thread (button).
    void writeCard();
    void exitProgram();
    void onPortChoiceClick();
    /// Request thread, or the listener's io thread for a route that never blocks: the trace
    /// (posted to the window thread without waiting), then the route.
    void handleRequest(const HttpRequest& request, HttpResponse& response);
    /// The two steps of handleRequest: the trace, posted to the window thread without
    /// waiting, and the route.
    void traceRequest(const HttpRequest& request);
    void answerRequest(const HttpRequest& request, HttpResponse& response);
    /// Window thread: a complete encoder reply.
    void onEncoderReply(std::string_view data);

    /// Window thread: runs an operator's handler, showing an error in the message box (with its
    /// explanation below it, for an ExplainedError).
    void runGuarded(const std::function<void()>& handler);

    // --- activity log, callable from any thread ---
    void addLogLine(std::string_view text);
    void addPrefixedLogLine(std::string_view prefix, std::string_view text);
    void addRequestLine(std::string_view text);
    void addEncoderLine(std::string_view text);

    /// The text of the latest encoder reply; any thread.
    std::string lastReply() const;
    /// Replies delivered since the start, and the latest one if it came after `count`; any thread.
    std::uint64_t replyCount() const override;
    std::string replySince(std::uint64_t count) const override;

    // --- what the card route needs, any thread ---
    void runAsOneCardOperation(const std::function<void()>& operation) override;
    void showCardFields(const CardFieldValues& values) override;
    void writeCard(const CardFieldValues& values) override;

    // --- what the API needs beyond that, any thread ---
    std::optional<DeliveredReply> replyDeliveredSince(std::uint64_t count) const override;
    std::optional<std::chrono::steady_clock::time_point> firstCommandAt() const override;
    std::string decodeReply(std::string_view bytes) const override;
    EncoderPresence encoderPresence() const override;
    std::size_t cardOperationsWaiting() const override;
    bool cardOperationRunning() const override;

    HandOverQueue& windowThread() { return window_; }

private:
    struct Link;

    void showError(const std::string& message);
    /// The values a card record was made of, as the journal keeps them.
    struct WrittenValues {
        std::string room;
        std::string checkIn;
        std::string checkOut;
    };
    /// Window thread: the card fields show `values`.
    void showInFields(const CardFieldValues& values);
    /// Window thread: the room, check-in and check-out the fields hold.
    WrittenValues cardFieldValues() const;
    /// Window thread: the card record the fields make now, and the values it was made of.
    std::string takeCardRecord(WrittenValues& written);
    /// Takes the card turn and runs the write-card sequence with the record `composeRecord`
    /// gives; `written` holds the values it was made of once it has been made.
    void runWriteSequence(const std::function<std::string()>& composeRecord,
                          const std::optional<WrittenValues>& written);
    /// Card-turn holder: runs a sequence, noting when its first command went out.
    void runSequence(const char* operation, const std::function<void(const FirstCommandNote&)>& sequence,
                     const std::optional<WrittenValues>* written = nullptr);
    /// Card-turn holder: journals a route's or an operator's card operation; a write with the
    /// values its record was made of (`written`), or the fields' values when it ended before the
    /// record was made (null).
    void journalOperation(const char* operation, std::chrono::steady_clock::time_point started,
                          std::uint64_t repliesBefore, const std::exception_ptr& failure,
                          const WrittenValues* written);
    /// At load: opens the journal and takes in its keys.
    void openJournal();
    void trafficLogNotWritten(const std::filesystem::path& file, const std::string& message);

    HandOverQueue& window_;
    Hooks hooks_;
    AccessSettings access_;
    std::filesystem::path journalDirectory_;
    CardFields fields_;
    ActivityLog log_;
    int portChoiceIndex_ = 1;
    std::unique_ptr<Link> link_;  // encoder port, reply capture, card turn, HTTP listener

    // guards lastReply_, replyCount_, lastReplyAt_, arrivingReplyAt_, firstCommandAt_
    mutable std::mutex lastReplyMutex_;
    std::string lastReply_;
    std::uint64_t replyCount_ = 0;
    std::chrono::steady_clock::time_point lastReplyAt_;
    /// When the frame being handed to the window thread arrived; frames are handed over one at a time.
    std::optional<std::chrono::steady_clock::time_point> arrivingReplyAt_;
    std::optional<std::chrono::steady_clock::time_point> firstCommandAt_;  // of the latest sequence
    std::atomic<bool> sequenceRunning_{false};
};

}  // namespace roomcard
