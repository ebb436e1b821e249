#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/api/api_outcome.h"
#include "service/api/card_api_desk.h"
#include "service/api/card_journal.h"
#include "service/api/card_operation_record.h"
#include "service/api/card_request_body.h"
#include "service/api/idempotency_store.h"
#include "service/http/http_request.h"
#include "service/http/http_response.h"

namespace roomcard {

/// The clocks the API reads; the system's by default, a test's own where timing is the point.
struct ApiClocks {
    std::function<std::chrono::system_clock::time_point()> wallClock = [] {
        return std::chrono::system_clock::now();
    };
    std::function<std::chrono::steady_clock::time_point()> steadyClock = [] {
        return std::chrono::steady_clock::now();
    };
};

/// What the status tells about the program itself.
struct ApiProgramFacts {
    std::string programVersion;
    std::string listenAddress;
    std::uint16_t listenPort = 0;
};

/// The versioned JSON API under /api/v1/. Card operations use the desk's card turn, fields and
/// replies, exactly as the route and the buttons do; every answer says what happened.
///
/// Threads: route() runs on any request thread; the card routes block for their operation.
/// The last operation is kept under a lock of its own.
class ApiRouter {
public:
    /// Called with every finished card operation of the API (for the journal and the metrics).
    using OperationSink = std::function<void(const CardOperationRecord&)>;

    ApiRouter(CardApiDesk& desk, ApiProgramFacts facts, ApiClocks clocks = {});

    /// True for a document under /api/v1/ (and /api/v1 itself), which route() answers.
    static bool handles(const HttpRequest& request);
    /// The same for a document alone: the listener reads such requests as RFC 9112 frames them
    /// and answers every one (AnsweredDocumentTest).
    static bool handlesDocument(std::string_view document);
    /// True for the API's card write and read, which wait in the listener's card queue for the
    /// card turn.
    static bool needsCardTurn(const HttpRequest& request);
    /// True for the API's requests that may block: the card routes, which wait for the card turn,
    /// and the journal, which reads files. Neither belongs on the listener's io thread.
    static bool mayBlock(const HttpRequest& request);
    /// The answer to an API card request that never got the card turn: `queue_full` when too
    /// many wait, `ending` when the program ends while it waits.
    static HttpResponse refusalBeforeTurn(const HttpRequest& request, ApiOutcome outcome);

    /// Answers an API request. Never throws for a request; an unexpected error becomes
    /// internal_error.
    void route(const HttpRequest& request, HttpResponse& response);

    /// Remembers a card operation of any source as the status's last operation.
    void noteOperation(const CardOperationRecord& record);

    void setOperationSink(OperationSink sink) { sink_ = std::move(sink); }

    /// Called with the code of every refusal route() answers (isRefusal()), for the metrics.
    /// Set before the first request.
    using RefusalCounter = std::function<void(std::string_view outcomeCode)>;
    void setRefusalCounter(RefusalCounter counter) { refusalCounter_ = std::move(counter); }

    /// The journal every API card operation is written to, and the store of idempotency keys
    /// it feeds; without them a write with a key is refused as journal_unavailable. Set before
    /// the first request; both outlive the router.
    void setJournal(CardJournal* journal, IdempotencyStore* keys) {
        journal_ = journal;
        keys_ = keys;
    }

private:
    /// answerError() for every answer route() makes, so that each refusal is counted where it
    /// is made.
    void answerFailure(HttpResponse& response, ApiOutcome outcome, std::string_view message,
                       const std::string& requestId, const nlohmann::json& extras = nlohmann::json::object());
    void answerMethodNotAllowed(HttpResponse& response, const std::string& requestId, const char* allowed);
    /// An OPTIONS that is no browser's preflight: 204 with the methods the path takes.
    static void answerOptions(HttpResponse& response, const std::string& requestId, const char* allowed);
    void routeCards(const HttpRequest& request, HttpResponse& response, const std::string& requestId,
                    bool write);
    void answerStatus(HttpResponse& response, const std::string& requestId);
    void answerJournal(const HttpRequest& request, HttpResponse& response, const std::string& requestId);
    /// Answers a repeat of an idempotency key with the first write's outcome.
    void answerRecorded(const CardOperationRecord& first, HttpResponse& response,
                        const std::string& requestId);
    nlohmann::json portJson() const;
    /// A journal record as the journal query answers it.
    nlohmann::json journalAnswerJson(const JournalEntry& entry) const;
    nlohmann::json journalHealthJson() const;
    /// Journals a finished operation and tells the sink.
    void finishOperation(const CardOperationRecord& record);
    /// Runs the card operation and answers with its outcome; fills `record` for the journal.
    void runCardOperation(const std::optional<CardWriteValues>& values, HttpResponse& response,
                          CardOperationRecord& record);

    CardApiDesk& desk_;
    ApiProgramFacts facts_;
    ApiClocks clocks_;
    std::chrono::steady_clock::time_point startedAt_;
    OperationSink sink_;
    RefusalCounter refusalCounter_;
    CardJournal* journal_ = nullptr;
    IdempotencyStore* keys_ = nullptr;
    mutable std::mutex lastMutex_;  // guards last_
    std::optional<CardOperationRecord> last_;
};

}  // namespace roomcard
