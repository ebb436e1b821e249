#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "service/api/card_operation_record.h"
#include "service/api/journal_file.h"

namespace roomcard {

/// The journal of card operations: JSON Lines, one record a line, appended only, each record on
/// the disk before append() returns. Rotated by size: journal.jsonl, then journal.jsonl.1 (the
/// newest full one) to journal.jsonl.<files-1>; the oldest is dropped.
///
/// Threads: any; one lock serialises appends, rotation and reads.
class CardJournal {
public:
    struct Limits {
        std::uint64_t fileBytes = 10u << 20;
        int files = 5;
    };

    CardJournal(std::filesystem::path directory, Limits limits);
    explicit CardJournal(std::filesystem::path directory) : CardJournal(std::move(directory), Limits{}) {}
    ~CardJournal();

    /// Appends a record durably. False when it could not (the reason is in lastFailure()); the
    /// next append tries to open the file again.
    bool append(const CardOperationRecord& record);
    /// Whether a record can be appended now: the file is open, or opens.
    bool writable();
    /// The latest reason an append or open failed; empty after a success.
    std::string lastFailure() const;

    /// Every whole record, oldest first; a line that is no whole record (a torn end) is skipped.
    void forEachRecord(const std::function<void(const CardOperationRecord&)>& visit) const;

    /// Told once per run, with the reason, when the journal first cannot be written.
    void setFailureReporter(std::function<void(const std::string&)> report) { report_ = std::move(report); }

    /// The current file.
    std::filesystem::path path() const { return directory_ / "journal.jsonl"; }

private:
    std::filesystem::path rotated(int index) const;
    bool openLocked();
    void rotateLocked();

    std::filesystem::path directory_;
    Limits limits_;
    mutable std::mutex mutex_;  // guards the members below and the files
    std::unique_ptr<JournalFile> file_;
    std::string failure_;
    std::function<void(const std::string&)> report_;
    bool reported_ = false;

    void failLocked(std::string reason);
};

}  // namespace roomcard
