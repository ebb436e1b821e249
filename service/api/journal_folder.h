#pragma once

#include <filesystem>

namespace roomcard {

/// Makes the journal's folder and its database file before SQLite opens it, both its owner's
/// alone (who wrote which key is the hotel's business), and narrows an older database, WAL or
/// shared-memory file that others could read. SQLite gives the WAL and shared-memory files the
/// mode of the database file. Throws std::runtime_error naming the path and the reason.
void prepareJournalFolder(const std::filesystem::path& directory, const std::filesystem::path& database);

}  // namespace roomcard
