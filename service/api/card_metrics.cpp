#include "service/api/card_metrics.h"

#include <chrono>

#include <cstdio>

namespace roomcard {

namespace {

/// A label value as the format wants it: backslash, double quote and line end escaped.
std::string labelValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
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
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void header(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n";
    out += std::string("# TYPE ") + name + " " + type + "\n";
}

}  // namespace

void CardMetrics::countOperation(const std::string& source, const std::string& outcome, double seconds) {
    std::lock_guard lock(mutex_);
    ++operations_[{source, outcome}];
    for (std::size_t i = 0; i < durationBuckets.size(); ++i) {
        if (seconds <= durationBuckets[i]) {
            ++bucketCounts_[i];
            break;
        }
    }
    ++durationCount_;
    durationSum_ += seconds;
}

void CardMetrics::countHttpStatus(int status) {
    std::lock_guard lock(mutex_);
    ++httpStatuses_[status];
}

void CardMetrics::countRefusal(const std::string& reason) {
    std::lock_guard lock(mutex_);
    ++refusals_[reason];
}

std::string CardMetrics::render(std::size_t waiting, bool devicePresent, const JournalHealth* journal) const {
    std::lock_guard lock(mutex_);
    std::string out;
    header(out, "roomcard_card_operations_total", "counter", "Card operations by source and outcome.");
    for (const auto& [labels, count] : operations_) {
        out += "roomcard_card_operations_total{source=\"" + labelValue(labels.first) + "\",outcome=\"" +
               labelValue(labels.second) + "\"} " + std::to_string(count) + "\n";
    }
    header(out, "roomcard_card_operation_duration_seconds", "histogram", "Duration of card operations.");
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < durationBuckets.size(); ++i) {
        cumulative += bucketCounts_[i];
        out += "roomcard_card_operation_duration_seconds_bucket{le=\"" + number(durationBuckets[i]) + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    out += "roomcard_card_operation_duration_seconds_bucket{le=\"+Inf\"} " + std::to_string(durationCount_) +
           "\n";
    out += "roomcard_card_operation_duration_seconds_sum " + number(durationSum_) + "\n";
    out += "roomcard_card_operation_duration_seconds_count " + std::to_string(durationCount_) + "\n";
    header(out, "roomcard_card_operations_waiting", "gauge", "Card operations waiting for the encoder.");
    out += "roomcard_card_operations_waiting " + std::to_string(waiting) + "\n";
    header(out, "roomcard_encoder_device_present", "gauge", "1 when the encoder's device exists.");
    out += std::string("roomcard_encoder_device_present ") + (devicePresent ? "1" : "0") + "\n";
    header(out, "roomcard_http_requests_total", "counter", "HTTP requests answered, by status.");
    for (const auto& [status, count] : httpStatuses_) {
        out += "roomcard_http_requests_total{status=\"" + std::to_string(status) + "\"} " +
               std::to_string(count) + "\n";
    }
    header(out, "roomcard_refusals_total", "counter", "Requests refused before the encoder, by reason.");
    for (const auto& [reason, count] : refusals_) {
        out +=
            "roomcard_refusals_total{reason=\"" + labelValue(reason) + "\"} " + std::to_string(count) + "\n";
    }
    if (journal != nullptr) {
        header(out, "roomcard_journal_writable", "gauge", "1 when the card journal can be written.");
        out += std::string("roomcard_journal_writable ") + (journal->writable ? "1" : "0") + "\n";
        header(out, "roomcard_journal_bytes", "gauge", "Size of the card journal's files.");
        out += "roomcard_journal_bytes " + std::to_string(journal->bytes) + "\n";
        header(out, "roomcard_journal_oldest_record_timestamp_seconds", "gauge",
               "Time of the journal's oldest record; 0 when it holds none.");
        const auto oldest =
            journal->oldest
                ? std::chrono::duration_cast<std::chrono::seconds>(journal->oldest->time_since_epoch())
                      .count()
                : 0;
        out += "roomcard_journal_oldest_record_timestamp_seconds " + std::to_string(oldest) + "\n";
        header(out, "roomcard_journal_unrecorded_operations_total", "counter",
               "Card operations whose record could not be written.");
        out += "roomcard_journal_unrecorded_operations_total " + std::to_string(journal->unrecorded) + "\n";
        header(out, "roomcard_journal_removed_by_size_cap_total", "counter",
               "Records removed to keep the journal under its size cap.");
        out += "roomcard_journal_removed_by_size_cap_total " + std::to_string(journal->removedByCap) + "\n";
    }
    return out;
}

}  // namespace roomcard
