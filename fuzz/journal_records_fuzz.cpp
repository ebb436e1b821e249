// The journal's records as they come back from disk, fed anything: an imported line of the
// journal of old, and a row of the database, whose every value a damaged or tampered file sets.
// Neither may crash or be undefined, and what either gives is what the journal could have
// written: times within the years 1970 to 9999, durations a card operation can take, and an
// imported record that, written as a line again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/property.h"
#include "service/api/journal_line.h"
#include "service/api/journal_row.h"

using namespace roomcard;
using roomcard::fuzz::require;

namespace {

/// Takes the input apart into values: an 8-byte number or a text up to the next NUL.
class Pieces {
public:
    Pieces(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::int64_t number() {
        std::int64_t value = 0;
        const std::size_t n = std::min<std::size_t>(sizeof value, size_ - at_);
        std::memcpy(&value, data_ + at_, n);
        at_ += n;
        return value;
    }
    std::optional<std::int64_t> optionalNumber() { return flag() ? std::optional(number()) : std::nullopt; }
    std::string text() {
        const std::size_t start = at_;
        while (at_ < size_ && data_[at_] != 0) {
            ++at_;
        }
        std::string piece(reinterpret_cast<const char*>(data_ + start), at_ - start);
        at_ += at_ < size_ ? 1 : 0;
        return piece;
    }
    std::optional<std::string> optionalText() { return flag() ? std::optional(text()) : std::nullopt; }

private:
    bool flag() { return at_ < size_ && (data_[at_++] & 1) != 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void checkRecord(const CardOperationRecord& record) {
    const auto ms = journalTimeMs(record.time);
    require(journalTime(ms).has_value(), "a record's time is one the journal writes");
    for (const auto& duration : {record.durationMs, record.replyAfterMs}) {
        require(!duration || checkedDurationMs(duration) == duration, "a duration is one an operation takes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
        if (const auto record = parseJournalLine(line)) {
            checkRecord(*record);
            const auto again = parseJournalLine(journalLine(*record));
            require(again.has_value(), "an imported record written as a line reads back");
            require(journalLine(*again) == journalLine(*record), "and reads back the same");
        }
        return 0;
    }
    Pieces pieces(data + 1, size - 1);
    JournalRow row;
    row.id = pieces.number();
    row.kind = pieces.text();
    row.timeMs = pieces.number();
    row.source = pieces.optionalText();
    row.address = pieces.optionalText();
    row.user = pieces.optionalText();
    row.operation = pieces.optionalText();
    row.room = pieces.optionalText();
    row.outcome = pieces.text();
    row.reply = pieces.optionalText();
    row.durationMs = pieces.optionalNumber();
    row.replyAfterMs = pieces.optionalNumber();
    row.client = pieces.optionalText();
    row.count = pieces.optionalNumber();
    row.firstMs = pieces.optionalNumber();
    if (const auto entry = entryFromRow(row)) {
        require(entry->operation.has_value() != entry->summary.has_value(), "an entry is one kind");
        if (entry->operation) {
            checkRecord(*entry->operation);
        } else {
            require(entry->summary->count >= 1, "a summary counts at least one attempt");
            require(entry->summary->first <= entry->summary->last, "a summary's first comes before its last");
            require(journalTime(journalTimeMs(entry->summary->first)).has_value(),
                    "its times are the journal's");
        }
    }
    return 0;
}
