#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>

#include "app/command_line/command_line.h"

namespace roomcard {

/// Adds --journal [N]: prints the card journal's last N records (20 without N) as a table.
void addJournalCommand(CommandLine& commandLine);

/// Prints the last `count` records of the journal in `directory`, oldest first, as a table.
void printJournalTable(const std::filesystem::path& directory, std::size_t count, std::ostream& out);

}  // namespace roomcard
