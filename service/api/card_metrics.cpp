/*
 * Counts answers and card operations in maps keyed by their label values and writes them, together
 * with readings handed in by the caller, as Prometheus text. The constructor and expectAnswers()
 * create entries at zero, the count methods raise the same entries or add new ones, and render()
 * prints a line for each entry of the maps it walks, so an entry's presence alone decides whether
 * its series is shown. One mutex guards the maps, while the readings are gathered before render()
 * is called and lie outside it. Small helpers build the text: header() opens a metric, label()
 * makes the name and value pairs, and sample() writes the finished line.
 */
#include "service/api/card_metrics.h"

#include <cstdio>

#include "service/api/api_outcome.h"
#include "service/api/journal_line.h"

namespace roomcard {

namespace {

// These words must match CardOperationRecord::operation letter for letter: the maps compare text,
// so another spelling would count in a new series and leave the prepared one at zero.
constexpr const char* operationKinds[] = {"write", "read"};
constexpr OperationSourceKind operationSources[] = {OperationSourceKind::Http, OperationSourceKind::Api,
                                                    OperationSourceKind::Operator};
/// How a card operation of any source can end; a keyed write of the API can also find the journal
/// unavailable.
constexpr ApiOutcome operationOutcomes[] = {ApiOutcome::Replied,  ApiOutcome::NoReply,
                                            ApiOutcome::PortLost, ApiOutcome::PortUnavailable,
                                            ApiOutcome::Ending,   ApiOutcome::InternalError};

/// A label value as the format wants it: backslash, double quote and line end escaped.
std::string labelValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            // Written as two characters, a backslash and an n, because a real line end would cut
            // the sample line in two.
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

/// A sample value: integers as they are, other numbers in the shortest form that reads back.
std::string number(double value) {
    char text[64];
    // 17 significant digits are enough for a double to read back unchanged. The bucket bounds are
    // exact in binary, so they come out plainly, as 0.5 or 10.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Call it once per metric, before its samples, since the format wants a metric's lines in one
// group. `help` goes out unescaped, so it must hold no line end or backslash.
void header(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n";
    out += std::string("# TYPE ") + name + " " + type + "\n";
}

// `labels` is taken as finished text, so its values must already be escaped, as label() does;
// several pairs are joined by commas. With no labels the braces are left out, giving a name, a
// space and the value.
void sample(std::string& out, const char* name, std::string_view labels, const std::string& value) {
    out += name;
    if (!labels.empty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    out += value;
    out += '\n';
}

std::string label(const char* name, std::string_view value) {
    return std::string(name) + "=\"" + labelValue(value) + "\"";
}

// A missing time becomes 0, which the help texts of the metrics using it give as the sign for none
// yet. Fractions of a second are cut off: 12.9 s after the epoch gives 12.
std::int64_t unixSeconds(const std::optional<std::chrono::system_clock::time_point>& time) {
    return time ? std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count() : 0;
}

}  // namespace

CardMetrics::CardMetrics() {
    // Naming an entry with operator[] is enough to create it at zero. The loops cover 3 sources by
    // 2 kinds by 6 outcomes, and each kind gets an empty histogram.
    for (const char* kind : operationKinds) {
        durations_[kind];
        for (const OperationSourceKind source : operationSources) {
            for (const ApiOutcome outcome : operationOutcomes) {
                operations_[{std::string(sourceKindName(source)), kind, std::string(outcomeCode(outcome))}];
            }
        }
    }
    // Added by itself because it applies to one source and kind only; in operationOutcomes it
    // would also show for reads and for the other sources, as series that stay at zero.
    operations_[{std::string(sourceKindName(OperationSourceKind::Api)), "write",
                 std::string(outcomeCode(ApiOutcome::JournalUnavailable))}];
}

void CardMetrics::expectAnswers(AnswerRoute route, std::span<const AnswerKind> kinds) {
    std::lock_guard lock(mutex_);
    for (const AnswerKind& kind : kinds) {
        // operator[] leaves an existing count alone, so naming the same kind twice, or on several
        // routes that share a refusal code, resets nothing.
        answers_[{route, kind.status, std::string(kind.outcome.code)}];
        statuses_[kind.status];
        if (kind.outcome.refusal) {
            refusals_[std::string(kind.outcome.code)];
        }
    }
}

void CardMetrics::countAnswer(AnswerRoute route, int status, const AnswerOutcome& outcome) {
    std::lock_guard lock(mutex_);
    ++answers_[{route, status, std::string(outcome.code)}];
    ++statuses_[status];
    // A refusal is counted in both maps, here by its code alone across all routes, so adding the
    // two metrics together would count it twice.
    if (outcome.refusal) {
        ++refusals_[std::string(outcome.code)];
    }
}

void CardMetrics::countOperation(const CardOperationRecord& record) {
    // A record without a duration counts as 0 s: it lands in the first bucket and raises the count
    // but not the sum.
    const double seconds = static_cast<double>(record.durationMs.value_or(0)) / 1000.0;
    std::lock_guard lock(mutex_);
    ++operations_[{std::string(sourceKindName(record.source)), record.operation, record.outcome}];
    Durations& durations = durations_[record.operation];
    // Only the first bucket whose bound is not exceeded is raised; render() does the adding up.
    // Bounds are inclusive, as the "le" label demands: 1000 ms is 1.0 s and goes to the bucket of
    // 1, not of 1.5. A duration above 10 s fits none and shows only in the count, the sum and the
    // "+Inf" bucket.
    for (std::size_t i = 0; i < durationBuckets.size(); ++i) {
        if (seconds <= durationBuckets[i]) {
            ++durations.bucketCounts[i];
            break;
        }
    }
    ++durations.count;
    durations.sum += seconds;
}

std::string CardMetrics::render(const MetricsReadings& readings) const {
    // Held for the whole text, so that a histogram's buckets, sum and count all describe the same
    // set of operations.
    std::lock_guard lock(mutex_);
    std::string out;
    header(out, "roomcard_card_operations_total", "counter",
           "Card operations by source, kind (write or read) and outcome.");
    for (const auto& [labels, count] : operations_) {
        const auto& [source, kind, outcome] = labels;
        sample(out, "roomcard_card_operations_total",
               label("source", source) + "," + label("kind", kind) + "," + label("outcome", outcome),
               std::to_string(count));
    }
    header(out, "roomcard_card_operation_duration_seconds", "histogram",
           "Duration of card operations, by kind.");
    for (const auto& [kind, durations] : durations_) {
        const std::string kindLabel = label("kind", kind);
        // The format wants each bucket to include all the smaller ones. Operations of 0.8 s, 1 s
        // and 12 s are stored as 2 in the bucket of 1, and print as 0 for 0.5, then 2 for every
        // bound from 1 to 10.
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < durationBuckets.size(); ++i) {
            cumulative += durations.bucketCounts[i];
            sample(out, "roomcard_card_operation_duration_seconds_bucket",
                   kindLabel + "," + label("le", number(durationBuckets[i])), std::to_string(cumulative));
        }
        // Taken from the count rather than the running total, which lacks operations longer than
        // the last bound: in the example above it is 3, not 2.
        sample(out, "roomcard_card_operation_duration_seconds_bucket", kindLabel + ",le=\"+Inf\"",
               std::to_string(durations.count));
        sample(out, "roomcard_card_operation_duration_seconds_sum", kindLabel, number(durations.sum));
        sample(out, "roomcard_card_operation_duration_seconds_count", kindLabel,
               std::to_string(durations.count));
    }
    header(out, "roomcard_card_operations_waiting", "gauge", "Card operations waiting for the encoder.");
    sample(out, "roomcard_card_operations_waiting", {}, std::to_string(readings.cardOperationsWaiting));
    header(
        out, "roomcard_encoder_device_node_present", "gauge",
        "1 when the chosen port's device node exists; an encoder behind it may still be off or unplugged.");
    sample(out, "roomcard_encoder_device_node_present", {}, readings.deviceNodePresent ? "1" : "0");
    header(out, "roomcard_encoder_device_present", "gauge",
           "Deprecated: use roomcard_encoder_device_node_present, which it equals. 1 when the encoder's "
           "device node exists.");
    sample(out, "roomcard_encoder_device_present", {}, readings.deviceNodePresent ? "1" : "0");
    header(out, "roomcard_encoder_last_reply_timestamp_seconds", "gauge",
           "Unix time of the encoder's latest reply in this run; 0 until its first.");
    sample(out, "roomcard_encoder_last_reply_timestamp_seconds", {},
           std::to_string(unixSeconds(readings.lastReply)));
    header(out, "roomcard_http_requests_total", "counter",
           "HTTP requests answered, refusals included, by route, status and outcome.");
    for (const auto& [labels, count] : answers_) {
        const auto& [route, status, outcome] = labels;
        sample(out, "roomcard_http_requests_total",
               label("route", answerRouteName(route)) + "," + label("status", std::to_string(status)) + "," +
                   label("outcome", outcome),
               std::to_string(count));
    }
    header(out, "roomcard_refusals_total", "counter",
           "Requests turned away before they could do what they asked, by reason.");
    for (const auto& [reason, count] : refusals_) {
        sample(out, "roomcard_refusals_total", label("reason", reason), std::to_string(count));
    }
    // Without a journal these metrics are left out altogether; zeros would read as a journal that
    // exists and cannot be written.
    if (const auto& journal = readings.journal) {
        header(out, "roomcard_journal_writable", "gauge", "1 when the card journal can be written.");
        sample(out, "roomcard_journal_writable", {}, journal->writable ? "1" : "0");
        header(out, "roomcard_journal_bytes", "gauge", "Size of the card journal's files.");
        sample(out, "roomcard_journal_bytes", {}, std::to_string(journal->bytes));
        header(out, "roomcard_journal_oldest_record_timestamp_seconds", "gauge",
               "Time of the journal's oldest record; 0 when it holds none.");
        sample(out, "roomcard_journal_oldest_record_timestamp_seconds", {},
               std::to_string(unixSeconds(journal->oldest)));
        header(out, "roomcard_journal_unrecorded_operations_total", "counter",
               "Card operations whose record could not be written.");
        sample(out, "roomcard_journal_unrecorded_operations_total", {}, std::to_string(journal->unrecorded));
        header(out, "roomcard_journal_removed_by_size_cap_total", "counter",
               "Records removed to keep the journal under its size cap.");
        sample(out, "roomcard_journal_removed_by_size_cap_total", {}, std::to_string(journal->removedByCap));
    }
    return out;
}

}  // namespace roomcard
