#include "app/command_line/journal_command.h"

#include "app/data_folder/data_folder.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

#include "app/big5/big5_text.h"
#include "service/api/card_journal.h"
#include "service/api/journal_line.h"
#include "service/api/utc_time.h"

namespace roomcard {

namespace {

std::size_t parseCount(std::string_view text) {
    const bool digits = !text.empty() && text.size() <= 6 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int count = digits ? std::stoi(std::string(text)) : 0;
    if (count < 1) {
        throw UsageError("--journal takes a number of records from 1 to 999999, not \"" + std::string(text) +
                         "\"");
    }
    return static_cast<std::size_t>(count);
}

/// The reply as a reader sees it: Big5 decoded, control bytes as "." so a row stays one line.
std::string readableReply(const std::string& bytes) {
    std::string text = utf8FromUtf16(decodeBig5(bytes));
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
        '.');
    return text;
}

}  // namespace

void printJournalTable(const std::filesystem::path& directory, std::size_t count, std::ostream& out) {
    const CardJournal journal(directory);
    std::deque<CardOperationRecord> last;
    journal.forEachRecord([&](const CardOperationRecord& record) {
        last.push_back(record);
        if (last.size() > count) {
            last.pop_front();
        }
    });
    std::vector<std::vector<std::string>> rows{{"TIME (UTC)", "SOURCE", "OPERATION", "ROOM", "CHECK-IN",
                                                "CHECK-OUT", "OUTCOME", "REPLY", "MS", "REQUEST ID",
                                                "IDEMPOTENCY KEY"}};
    for (const CardOperationRecord& r : last) {
        std::string source(sourceKindName(r.source));
        if (r.address) {
            source += " " + *r.address;
        }
        if (r.user) {
            source += " (" + *r.user + ")";
        }
        rows.push_back({formatUtcTime(r.time), source, r.operation, r.room.value_or("-"),
                        r.checkIn.value_or("-"), r.checkOut.value_or("-"), r.outcome,
                        r.reply ? readableReply(*r.reply) : "-",
                        r.durationMs ? std::to_string(*r.durationMs) : "-", r.requestId.value_or("-"),
                        r.idempotencyKey.value_or("-")});
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line += std::string(widths[i] - row[i].size() + 2, ' ');
            }
        }
        out << line << '\n';
    }
    if (last.empty()) {
        out << "(no card operations in " << (directory / "journal.jsonl").string() << ")\n";
    }
}

void addJournalCommand(CommandLine& commandLine) {
    static std::size_t count = 20;
    CommandLineOption option{"--journal", "N",
                             "print the last N card operations of the journal (20 without N) and end",
                             [](std::string_view value) { count = value.empty() ? 20 : parseCount(value); },
                             [] {
                                 printJournalTable(dataFolder(DataScope::user), count, std::cout);
                                 return 0;
                             }};
    option.valueOptional = true;
    commandLine.add(std::move(option));
}

}  // namespace roomcard
