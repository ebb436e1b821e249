#include "service/api/api_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/card_turn.h"
#include "base/port_lost_error.h"
#include "service/api/card_journal.h"
#include "service/api/idempotency_store.h"
#include "service/api/openapi_document.h"
#include "service/routes/routes.h"
#include "tests/service/field_recording_desk.h"
#include "tests/service/parsed_request.h"

namespace roomcard {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

/// A card desk whose encoder does what the case asks, recording what the API asks of it.
class ScriptedDesk : public test::FieldRecordingDesk<CardApiDesk> {
public:
    /// Reply left by an earlier operation, and how many replies came before.
    std::optional<DeliveredReply> earlier;
    // Goes up by one for each delivered reply. A caller notes the count before an operation, and a
    // different count afterwards means that a new reply came.
    std::uint64_t replies = 0;
    /// What the encoder does during the sequence.
    std::optional<std::string> answer;
    // Added to the time of the first command to date the reply; with 1250 the response must say
    // reply_after_ms 1250, since the clock itself does not move.
    milliseconds answerAfter{0};
    // Runs while firstCommand is still empty, so an exception from here looks like a failure
    // before anything was sent.
    std::function<void()> failBeforeFirstCommand;
    // Runs after the first command is timed and after any scripted answer is delivered, so an
    // operation can fail even though a reply exists.
    std::function<void()> failAfterFirstCommand;
    Steady::time_point now = Steady::time_point{} + std::chrono::hours{1};

    std::uint64_t replyCount() const override { return replies; }
    std::string replySince(std::uint64_t count) const override {
        return count != replies && latest ? latest->bytes : std::string();
    }
    std::optional<DeliveredReply> replyDeliveredSince(std::uint64_t count) const override {
        return count != replies ? latest : std::nullopt;
    }
    std::optional<Steady::time_point> firstCommandAt() const override { return firstCommand; }
    std::string decodeReply(std::string_view bytes) const override { return "decoded:" + std::string(bytes); }
    EncoderPresence encoderPresence() const override { return {2, "/dev/ttyS1", false}; }
    std::size_t cardOperationsWaiting() const override { return 3; }
    bool cardOperationRunning() const override { return true; }

    // Raises the count before the request is sent, so a router that looked only for any held
    // reply, not for a new one, would answer with this old one.
    void leaveEarlierReply(std::string bytes) {
        latest = DeliveredReply{std::move(bytes), now};
        ++replies;
    }

private:
    void runSequence(const char*) override {
        firstCommand.reset();
        if (failBeforeFirstCommand) {
            failBeforeFirstCommand();
        }
        firstCommand = now;
        if (answer) {
            latest = DeliveredReply{*answer, now + answerAfter};
            ++replies;
        }
        if (failAfterFirstCommand) {
            failAfterFirstCommand();
        }
    }

    std::optional<DeliveredReply> latest;
    std::optional<Steady::time_point> firstCommand;
};

class ApiRouterTest : public ::testing::Test {
protected:
    // The version, address and port given here come back in the status response. The clocks read
    // fixture members on each call, so a case can move time after the router is built.
    ApiRouterTest() : router_(desk_, {"1.2.3", "0.0.0.0", 4444}, clocks()) {}

    ApiClocks clocks() {
        ApiClocks c;
        c.wallClock = [this] { return wallNow_; };
        c.steadyClock = [this] { return desk_.now; };
        return c;
    }

    /// Sends a request; an empty `contentType` sends none.
    void send(const std::string& method, const std::string& target, const std::string& body = "",
              const std::string& headers = "", const std::string& contentType = "application/json") {
        const test::ParsedRequest parsed =
            test::parseWhole(method + " " + target + " HTTP/1.1\r\n" + headers +
                                 (contentType.empty() ? "" : "Content-Type: " + contentType + "\r\n") +
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                             {}, &ApiRouter::handlesDocument);
        ASSERT_EQ(parsed.status, ParseStatus::Complete);
        HttpRequest request = parsed.request;
        // What the listener and its head check add to a parsed request.
        request.remoteIp = remoteIp_;
        request.verifiedUser = verifiedUser_;
        response_ = HttpResponse{};
        router_.route(request, response_);
        json_ = response_.bodyText.empty() ? nlohmann::json() : nlohmann::json::parse(response_.bodyText);
    }

    // Matches the exact spelling and returns the first hit. The "<absent>" marker keeps a missing
    // header apart from an empty one and lets the case tables state that a header must not be
    // there.
    std::string header(const std::string& name) const {
        for (const auto& [n, v] : response_.extraHeaders) {
            if (n == name) {
                return v;
            }
        }
        return "<absent>";
    }

    /// The client the requests come from, and the user whose login the gate found right.
    std::string remoteIp_ = "192.0.2.7";
    std::optional<std::string> verifiedUser_;
    ScriptedDesk desk_;
    // Declared before router_, as is desk_, because members are built in this order and the
    // router's clocks read both. The value is 2026-12-16 03:00 UTC, which the status case expects
    // as finished_at.
    std::chrono::system_clock::time_point wallNow_ =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours{3};
    ApiRouter router_;
    HttpResponse response_;
    nlohmann::json json_;
};

// Meets the digit rules, 4 for the room and 10 for each time, so a request with this body gets as
// far as the desk.
constexpr const char* writeBody = R"({"room":"0909","checkin":"2612160312","checkout":"2612171200"})";

TEST_F(ApiRouterTest, WriteSetsTheFieldsAndAnswersTheReplyOfThisOperation) {
    // The explicit length makes this four bytes: 4f 4b a4 a4. The last two are not valid UTF-8, so
    // the JSON text shows U+FFFD for each, while reply_hex keeps the real bytes.
    desk_.answer = std::string("OK\xA4\xA4", 4);
    desk_.answerAfter = milliseconds{1250};
    send("POST", "/api/v1/cards", writeBody, "X-Request-Id: desk-7:a.b_c\r\n");
    EXPECT_EQ(desk_.calls,
              (std::vector<std::string>{"begin unit", "checkInField=2612160312", "checkOutField=2612171200",
                                        "roomNumberField=0909", "write", "end unit"}));
    EXPECT_EQ(response_.statusCode, 200);
    EXPECT_EQ(response_.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(header("X-Request-Id"), "desk-7:a.b_c");
    EXPECT_EQ(header("Cache-Control"), "no-store");
    EXPECT_EQ(json_, nlohmann::json::parse(R"({"outcome":"replied","operation":"write",
        "reply":"decoded:OK\ufffd\ufffd","reply_hex":"4f4ba4a4","reply_after_ms":1250,
        "request_id":"desk-7:a.b_c"})"));
}

TEST_F(ApiRouterTest, ReadLeavesTheFieldsAlone) {
    desk_.answer = "card";
    send("POST", "/api/v1/cards/read");
    EXPECT_EQ(desk_.calls, (std::vector<std::string>{"begin unit", "read", "end unit"}));
    EXPECT_EQ(json_["outcome"], "replied");
    EXPECT_EQ(json_["operation"], "read");
    EXPECT_EQ(json_["reply"], "decoded:card");
}

// Each way a card operation can end has its own status and code; none is a 200 without a reply.
TEST_F(ApiRouterTest, EveryOutcomeHasItsStatusAndTheOneErrorShape) {
    struct Case {
        const char* name;
        std::function<void(ScriptedDesk&)> arrange;
        int status;
        const char* outcome;
        const char* retryAfter;
        nlohmann::json port;
    };
    const Case cases[] = {
        {"no reply, an earlier one left", [](ScriptedDesk& d) { d.leaveEarlierReply("old card"); }, 504,
         "no_reply", "<absent>", nullptr},
        {"port cannot open",
         [](ScriptedDesk& d) {
             // The same exception type as in the last case, but thrown before the first command:
             // here it must give 503 with a Retry-After, there 500 without one.
             d.failBeforeFirstCommand = [] { throw std::runtime_error("Cannot open COM2"); };
         },
         503, "port_unavailable", "5", "COM2"},
        {"device lost",
         [](ScriptedDesk& d) {
             // A reply does arrive before the port is lost, yet the outcome must be port_lost and
             // the response must carry no reply.
             d.answer = "OK";
             d.failAfterFirstCommand = [] { throw PortLostError("COM2 (/dev/pts/9)", "End of file"); };
         },
         500, "port_lost", "<absent>", "COM2"},
        {"program ending",
         [](ScriptedDesk& d) { d.failBeforeFirstCommand = [] { throw CardTurn::Closed(); }; }, 503, "ending",
         "10", nullptr},
        {"error after the first command",
         [](ScriptedDesk& d) {
             d.failAfterFirstCommand = [] { throw std::runtime_error("Output buffer too small"); };
         },
         500, "internal_error", "<absent>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns into the same object, so the router and its clocks keep pointing at a live desk
        // while replies, calls and failures of the previous case are dropped.
        desk_ = ScriptedDesk{};
        c.arrange(desk_);
        send("POST", "/api/v1/cards", writeBody);
        EXPECT_EQ(response_.statusCode, c.status);
        EXPECT_EQ(json_["outcome"], c.outcome);
        EXPECT_EQ(json_["operation"], "write");
        EXPECT_TRUE(json_["message"].is_string() && !json_["message"].get<std::string>().empty());
        // The request brings no id, so the router makes one of 32 characters, and the body and the
        // header must agree on it.
        EXPECT_EQ(json_["request_id"].get<std::string>().size(), 32u);
        EXPECT_EQ(json_["request_id"], header("X-Request-Id"));
        EXPECT_EQ(header("Retry-After"), c.retryAfter);
        // A missing port key reads as null here, which is what nullptr in the table is compared
        // with.
        EXPECT_EQ(json_.value("port", nlohmann::json()), c.port);
        EXPECT_FALSE(json_.contains("reply"));
    }
}

TEST_F(ApiRouterTest, PortLostCarriesThePortsText) {
    desk_.failAfterFirstCommand = [] { throw PortLostError("COM2 (/dev/pts/9)", "End of file"); };
    send("POST", "/api/v1/cards/read");
    EXPECT_EQ(
        json_["message"],
        "COM2 (/dev/pts/9) was lost during the card operation: End of file. Replug the encoder or check the "
        "port link, then try again.");
}

TEST_F(ApiRouterTest, RefusesBeforeTheEncoder) {
    struct Case {
        const char* method;
        const char* target;
        std::string body;
        int status;
        const char* outcome;
        const char* allow;
    };
    const Case cases[] = {
        {"POST", "/api/v1/cards", R"({"room":"909"})", 400, "invalid_request", "<absent>"},
        {"POST", "/api/v1/cards/read", R"({"room":"0909"})", 400, "invalid_request", "<absent>"},
        {"GET", "/api/v1/cards", "", 405, "method_not_allowed", "POST"},
        {"HEAD", "/api/v1/cards/read", "", 405, "method_not_allowed", "POST"},
        {"POST", "/api/v1/status", "", 405, "method_not_allowed", "GET, HEAD"},
        {"POST", "/api/v1/card", writeBody, 404, "not_found", "<absent>"},
        {"POST", "/api/v1/cards/", writeBody, 404, "not_found", "<absent>"},
        {"GET", "/api/v1", "", 404, "not_found", "<absent>"},
        {"PUT", "/api/v1/cards", writeBody, 405, "method_not_allowed", "POST"},
        {"DELETE", "/api/v1/cards/read", "", 405, "method_not_allowed", "POST"},
        {"PATCH", "/api/v1/journal", "", 405, "method_not_allowed", "GET, HEAD"},
        {"TRACE", "/api/v1/status", "", 405, "method_not_allowed", "GET, HEAD"},
        {"DELETE", "/api/v1/openapi.json", "", 405, "method_not_allowed", "GET, HEAD"},
        {"DELETE", "/api/v1/nothing", "", 404, "not_found", "<absent>"},
        {"OPTIONS", "/api/v1/nothing", "", 404, "not_found", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        desk_.calls.clear();
        send(c.method, c.target, c.body);
        EXPECT_EQ(response_.statusCode, c.status);
        EXPECT_EQ(json_["outcome"], c.outcome);
        EXPECT_EQ(header("Allow"), c.allow);
        EXPECT_TRUE(desk_.calls.empty()) << "the encoder was used";
    }
    send("POST", "/api/v1/cards", R"({"room":"909","checkin":"x"})");
    EXPECT_EQ(json_["errors"], nlohmann::json::parse(R"([{"field":"room","message":"exactly 4 digits"},
        {"field":"checkin","message":"exactly 10 digits"},{"field":"checkout","message":"required"}])"));
}

// An OPTIONS that reaches the router is no browser's preflight (those are answered at the head
// check): a client asking which methods a path takes.
TEST_F(ApiRouterTest, OptionsNameThePathsMethods) {
    for (const auto& [target, allowed] :
         {std::pair{"/api/v1/cards", "POST"}, std::pair{"/api/v1/cards/read", "POST"},
          std::pair{"/api/v1/status", "GET, HEAD"}, std::pair{"/api/v1/journal", "GET, HEAD"},
          std::pair{"/api/v1/openapi.json", "GET, HEAD"}}) {
        SCOPED_TRACE(target);
        send("OPTIONS", target);
        EXPECT_EQ(response_.statusCode, 204);
        EXPECT_EQ(header("Allow"), allowed);
        EXPECT_EQ(header("X-Request-Id").size(), 32u);
        EXPECT_TRUE(response_.bodyText.empty());
        EXPECT_TRUE(response_.contentType.empty());
    }
    EXPECT_TRUE(desk_.calls.empty());
}

// The route and the API tell a client refused for a full queue the same wait.
TEST_F(ApiRouterTest, AFullQueueAsksForTheSameWaitAsTheRoute) {
    HttpRequest request;
    request.document = "/api/v1/cards/read";
    response_ = ApiRouter::refusalBeforeTurn(request, ApiOutcome::QueueFull);
    EXPECT_EQ(response_.statusCode, 503);
    EXPECT_EQ(nlohmann::json::parse(response_.bodyText)["outcome"], "queue_full");
    EXPECT_EQ(header("Retry-After"), "5");
    request.document = "/ROOMCARD";
    response_ = cardQueueFullResponse(request);
    EXPECT_EQ(response_.statusCode, 503);
    EXPECT_EQ(header("Retry-After"), "5");
}

// A foreign page's form or text POST reaches the bridge without a preflight; a JSON body needs
// one. So a card request's body is JSON by its type, or there is none.
TEST_F(ApiRouterTest, ACardRequestsBodyMustBeTypedJson) {
    struct Case {
        const char* name;
        const char* target;
        std::string body;
        const char* contentType;
        int status;
    };
    const Case cases[] = {
        {"form type", "/api/v1/cards", writeBody, "application/x-www-form-urlencoded", 415},
        {"text", "/api/v1/cards", writeBody, "text/plain", 415},
        {"multipart", "/api/v1/cards/read", "{}", "multipart/form-data; boundary=x", 415},
        {"a JSON-like type", "/api/v1/cards", writeBody, "application/json-patch+json", 415},
        {"a type ending in json", "/api/v1/cards", writeBody, "text/json", 415},
        {"a body without a type", "/api/v1/cards", writeBody, "", 415},
        {"an empty read of another type", "/api/v1/cards/read", "", "text/plain", 415},
        {"a type with its charset", "/api/v1/cards", writeBody, "application/json; charset=utf-8", 200},
        {"a type in capitals", "/api/v1/cards", writeBody, " Application/JSON ;charset=UTF-8", 200},
        {"an empty read without a type", "/api/v1/cards/read", "", "", 200},
        {"an empty read typed JSON", "/api/v1/cards/read", "", "application/json", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk_ = ScriptedDesk{};
        desk_.answer = "OK";
        send("POST", c.target, c.body, "", c.contentType);
        EXPECT_EQ(response_.statusCode, c.status);
        if (c.status == 415) {
            EXPECT_EQ(response_.statusText, "Unsupported Media Type");
            EXPECT_EQ(json_["outcome"], "unsupported_media_type");
            EXPECT_EQ(json_["request_id"], header("X-Request-Id"));
            EXPECT_TRUE(desk_.calls.empty()) << "the encoder was used";
        } else {
            EXPECT_EQ(json_["outcome"], "replied");
        }
    }
    // The type is judged before the body: a bad body of a wrong type is still a 415.
    send("POST", "/api/v1/cards", "room=0909", "", "application/x-www-form-urlencoded");
    EXPECT_EQ(json_["outcome"], "unsupported_media_type");
    // A typed body whose key repeats names the key.
    send("POST", "/api/v1/cards",
         R"({"room":"\u0003","room":"0909","checkin":"2612160312","checkout":"2612171200"})");
    EXPECT_EQ(response_.statusCode, 400);
    EXPECT_EQ(json_["errors"],
              nlohmann::json::parse(R"([{"field":"room","message":"given more than once"}])"));
}

TEST_F(ApiRouterTest, DescriptionIsTheWholeDocumentForGetAndHeadOnly) {
    for (const char* method : {"GET", "HEAD", "POST"}) {
        SCOPED_TRACE(method);
        send(method, "/api/v1/openapi.json", "", "X-Request-Id: desk-7\r\n");
        if (std::string(method) == "POST") {
            EXPECT_EQ(response_.statusCode, 405);
            EXPECT_EQ(json_["outcome"], "method_not_allowed");
            EXPECT_EQ(header("Allow"), "GET, HEAD");
            continue;
        }
        EXPECT_EQ(response_.statusCode, 200);
        EXPECT_EQ(response_.contentType, "application/json; charset=utf-8");
        // Compares the full header list, order included. That works because the request supplies
        // its own id; a generated one would differ on each run.
        EXPECT_EQ(response_.extraHeaders, (std::vector<std::pair<std::string, std::string>>{
                                              {"X-Request-Id", "desk-7"}, {"Cache-Control", "no-store"}}));
        EXPECT_EQ(response_.bodyText, openApiDocument());
        EXPECT_TRUE(response_.bodyText.starts_with("{\n  \"openapi\": \"3.1.0\","))
            << response_.bodyText.substr(0, 40);
        EXPECT_TRUE(response_.bodyText.ends_with("}\n"));
        EXPECT_TRUE(desk_.calls.empty());
    }
}

TEST_F(ApiRouterTest, RequestIdIsEchoedOnlyInItsSafeForm) {
    // Empty, with a blank, with a quote, non-ASCII, and 65 characters long: each is replaced by a
    // new id of 32 lowercase hex digits. The request after the loop has 64 characters and comes
    // back unchanged, which fixes the limit.
    for (const char* given : {"", "has blank", "quote\"", "\xE5\x8F\xB0",
                              "0123456789012345678901234567890123456789012345678901234567890123X"}) {
        SCOPED_TRACE(given);
        send("GET", "/api/v1/status", "", std::string("X-Request-Id: ") + given + "\r\n");
        const std::string id = header("X-Request-Id");
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    send("GET", "/api/v1/status", "",
         "X-Request-Id: 0123456789012345678901234567890123456789012345678901234567890123\r\n");
    EXPECT_EQ(header("X-Request-Id"), "0123456789012345678901234567890123456789012345678901234567890123");
}

TEST_F(ApiRouterTest, StatusTellsTheLastOperationWithoutTouchingTheEncoder) {
    send("GET", "/api/v1/status");
    EXPECT_EQ(json_["last_operation"], nullptr);
    desk_.answer = "OK";
    send("POST", "/api/v1/cards", writeBody);
    desk_.calls.clear();
    desk_.now += std::chrono::seconds{90};
    send("GET", "/api/v1/status");
    EXPECT_TRUE(desk_.calls.empty());
    EXPECT_EQ(response_.statusCode, 200);
    EXPECT_EQ(json_, nlohmann::json::parse(R"({"program_version":"1.2.3","api_version":1,
        "listen":{"address":"0.0.0.0","port":4444},
        "encoder":{"com_port":2,"device":"/dev/ttyS1","present":false},
        "card_operation_running":true,"card_operations_waiting":3,
        "last_operation":{"operation":"write","source":"api","outcome":"replied",
                          "finished_at":"2026-12-16T03:00:00.000Z"},
        "journal":{"writable":false,"last_error":"no journal is open","oldest":null,"bytes":0,
                   "records":0,"unrecorded_operations":0,"removed_by_size_cap":0},
        "uptime_seconds":90})"));
}

TEST_F(ApiRouterTest, EveryFinishedOperationGoesToTheSink) {
    std::vector<CardOperationRecord> records;
    // The sink holds a reference to the local vector, and router_ outlives it, so no operation may
    // finish after this test body returns.
    router_.setOperationSink([&](const CardOperationRecord& r) { records.push_back(r); });
    desk_.answer = "OK";
    send("POST", "/api/v1/cards", writeBody, "X-Request-Id: r1\r\n");
    send("POST", "/api/v1/cards", "{}");
    ASSERT_EQ(records.size(), 1u) << "a refused request is no card operation";
    EXPECT_EQ(records[0].outcome, "replied");
    EXPECT_EQ(records[0].room, "0909");
    // The record holds the reply as delivered; decoded text would begin with "decoded:".
    EXPECT_EQ(records[0].reply, "OK");
    EXPECT_EQ(records[0].requestId, "r1");
    EXPECT_EQ(records[0].source, OperationSourceKind::Api);
}

// The record names the user the gate found right, and never the one a header claims.
TEST_F(ApiRouterTest, TheRecordNamesOnlyAVerifiedUser) {
    std::vector<CardOperationRecord> records;
    router_.setOperationSink([&](const CardOperationRecord& r) { records.push_back(r); });
    desk_.answer = "OK";
    // "night-manager:x"
    const std::string claim = "Authorization: Basic bmlnaHQtbWFuYWdlcjp4\r\n";
    const struct {
        const char* name;
        std::optional<std::string> verified;
        std::optional<std::string> user;
    } cases[] = {
        {"a claimed name alone", std::nullopt, std::nullopt},
        {"a login found right", "frontdesk", "frontdesk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        verifiedUser_ = c.verified;
        send("POST", "/api/v1/cards", writeBody, claim);
        send("POST", "/api/v1/cards/read", "", claim);
        ASSERT_EQ(records.size(), 2u);
        for (const CardOperationRecord& record : records) {
            EXPECT_EQ(record.user, c.user) << record.operation;
            EXPECT_EQ(record.address, "192.0.2.7") << record.operation;
        }
    }
}

/// A fresh folder for one test's journal, removed afterwards.
class JournalFolder {
public:
    JournalFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("roomcard-router-" + std::to_string(random()));
    }
    ~JournalFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Another client that knows or guesses a desk's key and sends it first neither takes the desk's
// answer nor gets the desk's write refused; each sender's repeat is answered from its own first
// write, without the encoder.
TEST_F(ApiRouterTest, AnIdempotencyKeyIsItsSendersAlone) {
    JournalFolder folder;
    CardJournal journal(folder.path());
    IdempotencyStore keys([this] { return wallNow_; });
    router_.setJournal(&journal, &keys);
    desk_.answer = "OK";
    constexpr const char* room0101 = R"({"room":"0101","checkin":"2612160312","checkout":"2612171200"})";
    const struct {
        const char* name;
        const char* address;
        std::optional<std::string> user;
        const char* body;
        int status;
        const char* answeredFor;  ///< the request id of the write whose answer this is
        long writes;              ///< card writes the encoder has run by then
    } steps[] = {
        {"another client claims the desk's key first", "10.0.0.66", std::nullopt, room0101, 200, "step-0", 1},
        {"the desk's write runs", "192.0.2.7", std::nullopt, writeBody, 200, "step-1", 2},
        {"the desk's repeat", "192.0.2.7", std::nullopt, writeBody, 200, "step-1", 2},
        {"the other client's repeat", "10.0.0.66", std::nullopt, room0101, 200, "step-0", 2},
        {"the other client's key with the desk's values", "10.0.0.66", std::nullopt, writeBody, 422, "step-4",
         2},
        {"a verified user at the desk's address", "192.0.2.7", "frontdesk", writeBody, 200, "step-5", 3},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE(step.name);
        remoteIp_ = step.address;
        verifiedUser_ = step.user;
        send("POST", "/api/v1/cards", step.body,
             "Idempotency-Key: stay-4711-card-1\r\nX-Request-Id: step-" + std::to_string(i) + "\r\n");
        EXPECT_EQ(response_.statusCode, step.status);
        EXPECT_EQ(json_["request_id"], step.answeredFor);
        EXPECT_EQ(std::count(desk_.calls.begin(), desk_.calls.end(), "write"), step.writes);
    }
}

}  // namespace
}  // namespace roomcard
