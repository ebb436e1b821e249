/*
 * Prints the card journal as a plain-text table and adds the options that ask for it. --journal,
 * --room and --since fill one shared JournalQuery while the line is parsed; only afterwards does
 * the command of --journal run and hand the query to printJournalTable, so the three may stand in
 * any order. Operations and summaries become rows of the same eleven cells, which pass through
 * consoleText before the column widths are measured.
 */
#include "app/command_line/journal_command.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/big5/big5_text.h"
#include "app/data_folder/data_folder.h"
#include "base/card_values.h"
#include "base/console_text.h"
#include "service/api/card_journal.h"
#include "service/api/journal_line.h"
#include "service/api/utc_time.h"

namespace roomcard {

namespace {

std::size_t parseCount(std::string_view text) {
    // Six digits at most keeps std::stoi in range and sets the upper limit of 999999; 0 and text
    // that is no number both fail the check below.
    const bool digits = !text.empty() && text.size() <= 6 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int count = digits ? std::stoi(std::string(text)) : 0;
    if (count < 1) {
        throw UsageError("--journal takes a number of records from 1 to 999999, not \"" + consoleText(text) +
                         "\"");
    }
    return static_cast<std::size_t>(count);
}

/// The reply as a reader sees it: Big5 decoded; its control bytes, like every other text's, are
/// written out by the console rule below.
std::string readableReply(const std::string& bytes) {
    return utf8FromUtf16(decodeBig5(bytes));
}

// The cells must stay in the order of the headings in printJournalTable. An optional field without
// a value becomes "-", so no column shifts.
std::vector<std::string> operationRow(const CardOperationRecord& r) {
    std::string source(sourceKindName(r.source));
    if (r.address) {
        source += " " + *r.address;
    }
    if (r.user) {
        source += " (" + *r.user + ")";
    }
    return {formatUtcTime(r.time),
            source,
            r.operation,
            r.room.value_or("-"),
            r.checkIn.value_or("-"),
            r.checkOut.value_or("-"),
            r.outcome,
            r.reply ? readableReply(*r.reply) : "-",
            r.durationMs ? std::to_string(*r.durationMs) : "-",
            r.requestId.value_or("-"),
            r.idempotencyKey.value_or("-")};
}

// Fills the same eleven columns for several events at once: the outcome cell carries their count
// and the time of the first, the time column that of the last.
std::vector<std::string> summaryRow(const JournalSummary& s) {
    return {formatUtcTime(s.last),
            "summary " + s.client,
            "-",
            "-",
            "-",
            "-",
            s.outcome + " x" + std::to_string(s.count) + " since " + formatUtcTime(s.first),
            "-",
            "-",
            "-",
            "-"};
}

}  // namespace

void printJournalTable(const std::filesystem::path& directory, const JournalQuery& query, std::ostream& out) {
    CardJournal journal(directory);
    std::vector<JournalEntry> entries;
    // A reader only: the table never creates, imports or trims the journal of a bridge.
    if (std::filesystem::exists(journal.path())) {
        entries = journal.query(query).value_or(std::vector<JournalEntry>{});
    }
    std::vector<std::vector<std::string>> rows{{"TIME (UTC)", "SOURCE", "OPERATION", "ROOM", "CHECK-IN",
                                                "CHECK-OUT", "OUTCOME", "REPLY", "MS", "REQUEST ID",
                                                "IDEMPOTENCY KEY"}};
    // Walked backwards, so the entry the query gave last heads the table.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // An entry is expected to hold an operation whenever it has no summary.
        std::vector<std::string> row = it->summary ? summaryRow(*it->summary) : operationRow(*it->operation);
        // Every text a client gave goes to the terminal with its control bytes written out: a
        // room or a user name must not clear the screen or erase the rows above.
        for (std::string& cell : row) {
            cell = consoleText(cell);
        }
        rows.push_back(std::move(row));
    }
    // The heading row fixes the number of columns; a row with more cells would index past the end
    // of widths.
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
            // The last column gets no padding, which would only add blanks at the line's end. For
            // the others the subtraction cannot go below zero, as widths holds each column's
            // maximum.
            if (i + 1 < row.size()) {
                line += std::string(widths[i] - row[i].size() + 2, ' ');
            }
        }
        out << line << '\n';
    }
    if (entries.empty()) {
        out << "(no card operations in " << consoleText(journal.path().string()) << ")\n";
    }
}

void addJournalCommand(CommandLine& commandLine, const StartOptions& start) {
    // Static because the lambdas below use it after this function has returned; every table filled
    // by this function shares it.
    static JournalQuery query;
    query.limit = 20;
    CommandLineOption option{
        "--journal", "N",
        "print the last N records of the card journal (20 without N) and end;\n"
        "with --machine the service's journal",
        [](std::string_view value) { query.limit = value.empty() ? 20 : parseCount(value); },
        [&start] {
            // start is read when the command runs, so --machine counts even when it follows
            // --journal.
            printJournalTable(dataFolder(start.machine ? DataScope::machine : DataScope::user), query,
                              std::cout);
            return 0;
        }};
    // Lets --journal --room 101 keep the limit of 20 and read --room as an option of its own,
    // while --journal 5 sets the limit to 5.
    option.valueOptional = true;
    commandLine.add(std::move(option));
    commandLine.add({"--room", "R", "with --journal: the records of room R only", [](std::string_view value) {
                         if (const auto error = exactValueError(CardValue::RoomNumber, value)) {
                             throw UsageError("--room takes a room number: " + *error);
                         }
                         // The view refers to a string local to parse, so the text is copied.
                         query.room = std::string(value);
                     }});
    commandLine.add({"--since", "TIME",
                     "with --journal: the records since TIME (RFC 3339, such as\n"
                     "2026-12-16T03:00:00Z)",
                     [](std::string_view value) {
                         query.since = parseUtcTime(value);
                         if (!query.since) {
                             throw UsageError(
                                 "--since takes an RFC 3339 time such as 2026-12-16T03:00:00Z, not \"" +
                                 consoleText(value) + "\"");
                         }
                     }});
}

}  // namespace roomcard
