/*
 * Checks the text that CardMetrics renders and the route that answerRouteOf gives for a document.
 * Each metrics test builds its own CardMetrics, feeds it through expectAnswers, countAnswer or
 * countOperation, and then looks for exact lines in what render returns. Counts stay in the object
 * from one render to the next, while the encoder gauges come from the MetricsReadings handed to
 * render. The route test needs no metrics object and compares a table of documents with their
 * routes.
 */
#include "service/api/card_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace roomcard {
namespace {

// The newlines on both sides make this match a whole line, so an expected value of 1 is not found
// in a line ending in 10 or 1.5. It also means that the very first line of the text can't match,
// and that a last line matches only if it ends in a newline.
bool holds(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

// An answer with an empty outcome is shown under the outcome "answered".
constexpr AnswerKind answered{200, {}};
constexpr AnswerKind refusedLogin{401, {"no_credentials", true}};

// What a layer lists shows at zero before anything happened; what it did not list is counted all
// the same once it happens, so that a refusal someone forgot to list is never lost.
TEST(CardMetrics, ListedAnswersShowAtZeroAndUnlistedOnesAreCountedAllTheSame) {
    CardMetrics metrics;
    const AnswerKind kinds[] = {answered, refusedLogin};
    metrics.expectAnswers(AnswerRoute::ApiCards, kinds);
    // Empty readings carry no last reply, and the timestamp gauge checked below then shows 0
    // instead of being left out.
    std::string text = metrics.render({});
    EXPECT_TRUE(holds(
        text, R"(roomcard_http_requests_total{route="api_cards",status="401",outcome="no_credentials"} 0)"));
    EXPECT_TRUE(
        holds(text, R"(roomcard_http_requests_total{route="api_cards",status="200",outcome="answered"} 0)"));
    EXPECT_TRUE(holds(text, R"(roomcard_refusals_total{reason="no_credentials"} 0)"));
    // Card operations were never listed through expectAnswers, yet their series must be there at
    // zero too.
    EXPECT_TRUE(
        holds(text, R"(roomcard_card_operations_total{source="operator",kind="read",outcome="no_reply"} 0)"));
    EXPECT_TRUE(holds(text, R"(roomcard_card_operation_duration_seconds_count{kind="write"} 0)"));
    EXPECT_TRUE(holds(text, "roomcard_encoder_last_reply_timestamp_seconds 0"));
    // Not a refusal, so never a reason.
    EXPECT_EQ(text.find(R"(reason="answered")"), std::string::npos);

    metrics.countAnswer(AnswerRoute::ApiCards, 401, refusedLogin.outcome);
    // Neither this route nor this outcome was passed to expectAnswers, so both the request series
    // and the refusal reason must come into being with the count.
    metrics.countAnswer(AnswerRoute::RoomCard, 403, {"some_new_refusal", true});
    metrics.countAnswer(AnswerRoute::Other, 200, {});
    // The text is a snapshot: it has to be rendered again to show what was counted since.
    text = metrics.render({});
    EXPECT_TRUE(holds(
        text, R"(roomcard_http_requests_total{route="api_cards",status="401",outcome="no_credentials"} 1)"));
    EXPECT_TRUE(holds(text, R"(roomcard_refusals_total{reason="no_credentials"} 1)"));
    EXPECT_TRUE(holds(
        text, R"(roomcard_http_requests_total{route="roomcard",status="403",outcome="some_new_refusal"} 1)"));
    EXPECT_TRUE(holds(text, R"(roomcard_refusals_total{reason="some_new_refusal"} 1)"));
    EXPECT_TRUE(
        holds(text, R"(roomcard_http_requests_total{route="other",status="200",outcome="answered"} 1)"));
}

TEST(CardMetrics, OperationsAreCountedByKindWithTheirDurations) {
    CardMetrics metrics;
    CardOperationRecord write;
    write.source = OperationSourceKind::Http;
    write.operation = "write";
    write.outcome = "replied";
    // Chosen to fall just past a bucket bound: 2004 ms is 2.004 s, above le="2" and within
    // le="2.5".
    write.durationMs = 2004;
    CardOperationRecord read;
    read.source = OperationSourceKind::Http;
    read.operation = "read";
    read.outcome = "no_reply";
    read.durationMs = 1000;
    metrics.countOperation(write);
    metrics.countOperation(read);
    metrics.countOperation(read);
    const std::string text = metrics.render({});
    EXPECT_TRUE(
        holds(text, R"(roomcard_card_operations_total{source="http",kind="write",outcome="replied"} 1)"));
    EXPECT_TRUE(
        holds(text, R"(roomcard_card_operations_total{source="http",kind="read",outcome="no_reply"} 2)"));
    // No read was answered here, so this pairing of kind and outcome must stay at zero beside the
    // two that failed.
    EXPECT_TRUE(
        holds(text, R"(roomcard_card_operations_total{source="http",kind="read",outcome="replied"} 0)"));
    // Bounds are inclusive: a read of exactly a second is in the bucket of one second.
    EXPECT_TRUE(holds(text, R"(roomcard_card_operation_duration_seconds_bucket{kind="read",le="1"} 2)"));
    EXPECT_TRUE(holds(text, R"(roomcard_card_operation_duration_seconds_bucket{kind="write",le="2"} 0)"));
    EXPECT_TRUE(holds(text, R"(roomcard_card_operation_duration_seconds_bucket{kind="write",le="2.5"} 1)"));
    // The sum is in seconds and keeps the milliseconds: 2004 ms gives 2.004.
    EXPECT_TRUE(holds(text, R"(roomcard_card_operation_duration_seconds_sum{kind="write"} 2.004)"));
    EXPECT_TRUE(holds(text, R"(roomcard_card_operation_duration_seconds_count{kind="read"} 2)"));
}

TEST(CardMetrics, TheEncoderGaugesShowTheReadings) {
    CardMetrics metrics;
    MetricsReadings readings;
    readings.deviceNodePresent = true;
    // The extra 900 ms tell cutting from rounding: the gauge must show 1798950644, where rounding
    // would give 1798950645.
    readings.lastReply = std::chrono::system_clock::time_point{std::chrono::seconds{1798950644}} +
                         std::chrono::milliseconds{900};
    const std::string text = metrics.render(readings);
    EXPECT_TRUE(holds(text, "roomcard_encoder_device_node_present 1"));
    // Both presence gauges follow the one reading deviceNodePresent; the deprecated name must keep
    // its value as long as it is rendered.
    EXPECT_TRUE(holds(text, "roomcard_encoder_device_present 1"));
    EXPECT_TRUE(holds(text, "roomcard_encoder_last_reply_timestamp_seconds 1798950644"));
    EXPECT_NE(text.find("# HELP roomcard_encoder_device_present Deprecated"), std::string::npos);
    // No journal, no journal's series.
    EXPECT_EQ(text.find("roomcard_journal_"), std::string::npos);
}

TEST(AnswerRoute, EachDocumentHasItsRouteAndEveryOtherOneIsOther) {
    // The match covers the whole document: a trailing slash, an extra letter or a mere prefix
    // gives Other. Case counts as well, so "/cleanscreen.html" is Other, though "/ROOMCARD" and
    // "/roomcard" both lead to RoomCard.
    const std::pair<const char*, AnswerRoute> cases[] = {
        {"/ROOMCARD", AnswerRoute::RoomCard},
        {"/roomcard", AnswerRoute::RoomCard},
        {"/index.html", AnswerRoute::Index},
        {"/CleanScreen.html", AnswerRoute::CleanScreen},
        {"/api/v1/status", AnswerRoute::ApiStatus},
        {"/api/v1/cards", AnswerRoute::ApiCards},
        {"/api/v1/cards/read", AnswerRoute::ApiCardsRead},
        {"/api/v1/journal", AnswerRoute::ApiJournal},
        {"/api/v1/openapi.json", AnswerRoute::OpenApi},
        {"/metrics", AnswerRoute::Metrics},
        {"/ROOMCARDS", AnswerRoute::Other},
        {"/api/v1/cards/", AnswerRoute::Other},
        {"/api/v1", AnswerRoute::Other},
        {"", AnswerRoute::Other},
        {"/cleanscreen.html", AnswerRoute::Other},
    };
    for (const auto& [document, route] : cases) {
        SCOPED_TRACE(document);
        EXPECT_EQ(answerRouteOf(document), route);
    }
}

}  // namespace
}  // namespace roomcard
