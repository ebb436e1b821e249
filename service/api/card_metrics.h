#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "service/api/journal_entry.h"

namespace roomcard {

/// Counters for the hotel's monitoring, written as the Prometheus text format (version 0.0.4).
///
/// Threads: any; one lock. Label values come from fixed sets (sources, outcome codes, statuses,
/// refusal reasons), so the series stay few and bounded.
class CardMetrics {
public:
    /// The duration histogram's upper bounds, in seconds: a read takes about one, a write two.
    static constexpr std::array<double, 8> durationBuckets{0.5, 1, 1.5, 2, 2.5, 3, 5, 10};

    void countOperation(const std::string& source, const std::string& outcome, double seconds);
    void countHttpStatus(int status);
    void countRefusal(const std::string& reason);

    /// The exposition text, with the gauges read now; the journal's when there is one.
    std::string render(std::size_t waiting, bool devicePresent, const JournalHealth* journal = nullptr) const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> operations_;
    std::array<std::uint64_t, durationBuckets.size()> bucketCounts_{};  // not cumulative
    std::uint64_t durationCount_ = 0;
    double durationSum_ = 0;
    std::map<int, std::uint64_t> httpStatuses_;
    std::map<std::string, std::uint64_t> refusals_;
};

}  // namespace roomcard
