#pragma once

#include <filesystem>
#include <ostream>

#include "app/command_line/command_line.h"
#include "service/api/journal_entry.h"

namespace roomcard {

/// Adds --journal [N] with --room R and --since TIME: prints the card journal's last N records
/// (20 without N) as a table; with --machine the service's journal.
void addJournalCommand(CommandLine& commandLine, const StartOptions& start);

/// Prints the records of the journal in `directory` that `query` asks for, oldest first, as a
/// table whose every text is safe for a terminal.
void printJournalTable(const std::filesystem::path& directory, const JournalQuery& query, std::ostream& out);

}  // namespace roomcard
