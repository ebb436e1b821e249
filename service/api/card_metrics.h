#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "service/api/answer_route.h"
#include "service/api/card_operation_record.h"
#include "service/api/journal_entry.h"
#include "service/http/answer_outcome.h"

namespace roomcard {

/// What the metrics read at the moment of a scrape.
struct MetricsReadings {
    std::size_t cardOperationsWaiting = 0;
    /// The chosen port's device node exists; says nothing of an encoder behind it.
    bool deviceNodePresent = false;
    /// When the encoder last replied, in this run; none before its first reply.
    std::optional<std::chrono::system_clock::time_point> lastReply;
    /// The journal's, when there is one.
    std::optional<JournalHealth> journal;
};

/// Counters for the hotel's monitoring, written as the Prometheus text format (version 0.0.4).
///
/// Every label value comes from a fixed set (routes, statuses, outcome codes, sources, kinds), so
/// the series stay few and bounded, and every series that can happen is shown from the start, at
/// zero: a rate or an increase sees the first event too. An answer of a kind nobody expected is
/// still counted, in a series of its own from then on.
///
/// Threads: any; one lock, held for a count or a render.
class CardMetrics {
public:
    /// The duration histogram's upper bounds, in seconds: a read takes about one, a write two.
    static constexpr std::array<double, 8> durationBuckets{0.5, 1, 1.5, 2, 2.5, 3, 5, 10};

    CardMetrics();

    /// Shows the answers of `kinds` on `route` from the start, at zero; before the first count.
    void expectAnswers(AnswerRoute route, std::span<const AnswerKind> kinds);

    /// An answer given: by its route, status and outcome; a refusal also by its reason.
    void countAnswer(AnswerRoute route, int status, const AnswerOutcome& outcome);
    /// A finished card operation of any source: by its source, kind ("write" or "read") and
    /// outcome, and its duration by kind.
    void countOperation(const CardOperationRecord& record);

    /// The exposition text, with the readings of now.
    std::string render(const MetricsReadings& readings) const;

private:
    struct Durations {
        std::array<std::uint64_t, durationBuckets.size()> bucketCounts{};  // not cumulative
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;
    /// By source, kind and outcome.
    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> operations_;
    /// By kind.
    std::map<std::string, Durations> durations_;
    /// By route, status and outcome.
    std::map<std::tuple<AnswerRoute, int, std::string>, std::uint64_t> answers_;
    std::map<int, std::uint64_t> statuses_;
    std::map<std::string, std::uint64_t> refusals_;
};

}  // namespace roomcard
