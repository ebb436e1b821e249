/*
 * Appends card operation records as lines to a size-limited set of files and reads them back
 * oldest first. append() opens the current file on demand, rotates when the next line would not
 * fit, then writes; a failed write drops the file so that the next call reopens it. The helpers
 * ending in Locked expect the caller to hold mutex_, which is not recursive.
 */
#include "service/api/card_journal.h"

#include <fstream>
#include <stdexcept>

#include "service/api/journal_line.h"

namespace roomcard {

CardJournal::CardJournal(std::filesystem::path directory, Limits limits)
    : directory_(std::move(directory)), limits_(limits) {}

CardJournal::~CardJournal() = default;

std::filesystem::path CardJournal::rotated(int index) const {
    return index == 0 ? path() : directory_ / ("journal.jsonl." + std::to_string(index));
}

bool CardJournal::openLocked() {
    if (file_) {
        return true;
    }
    try {
        file_ = std::make_unique<JournalFile>(path());
        if (file_->endsTorn()) {
            // The last run was cut in the middle of a record: the next record starts a line of its
            // own, and the torn one is skipped on reading.
            file_->appendDurably("\n");
        }
        failure_.clear();
        return true;
    } catch (const std::exception& e) {
        file_.reset();
        failLocked(e.what());
        return false;
    }
}

void CardJournal::failLocked(std::string reason) {
    failure_ = std::move(reason);
    // The reporter runs with mutex_ held, so it must not call back into the journal's locking
    // methods.
    if (!reported_ && report_) {
        reported_ = true;
        report_(failure_);
    }
}

void CardJournal::rotateLocked() {
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(rotated(limits_.files - 1), ignored);
    // Goes from the highest number down so that no rename lands on a file not yet moved: with 5
    // files, .4 is removed, then .3 becomes .4, and last journal.jsonl becomes .1.
    for (int index = limits_.files - 2; index >= 0; --index) {
        std::filesystem::rename(rotated(index), rotated(index + 1), ignored);
    }
}

bool CardJournal::append(const CardOperationRecord& record) {
    const std::string line = journalLine(record);
    std::lock_guard lock(mutex_);
    if (!openLocked()) {
        return false;
    }
    // An empty file takes even a line over the limit, since rotating would gain nothing. With one
    // file, rotated(0) is the current file and rotateLocked() would delete it.
    if (file_->size() > 0 && file_->size() + line.size() > limits_.fileBytes && limits_.files > 1) {
        rotateLocked();
        if (!openLocked()) {
            return false;
        }
    }
    try {
        file_->appendDurably(line);
        failure_.clear();
        return true;
    } catch (const std::exception& e) {
        // A half-written record stays torn at the end; the reopen puts the next one on a line
        // of its own.
        file_.reset();
        failLocked(e.what());
        return false;
    }
}

bool CardJournal::writable() {
    std::lock_guard lock(mutex_);
    return openLocked();
}

std::string CardJournal::lastFailure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void CardJournal::forEachRecord(const std::function<void(const CardOperationRecord&)>& visit) const {
    std::lock_guard lock(mutex_);
    for (int index = limits_.files - 1; index >= 0; --index) {
        // A file that does not exist yields no lines and is passed over.
        std::ifstream in(rotated(index), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (const auto record = parseJournalLine(line)) {
                visit(*record);
            }
        }
    }
}

}  // namespace roomcard
