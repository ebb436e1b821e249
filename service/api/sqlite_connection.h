#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace roomcard {

/// An error of the database, with SQLite's own text.
class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One prepared statement; its bindings count from 1, its columns from 0.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bindBlob(int index, std::string_view bytes);
    SqliteStatement& bindNull(int index);
    template <typename T>
    SqliteStatement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    /// True while a row is there to read; false once done. Throws SqliteError.
    bool step();
    /// Steps a statement that yields no row.
    void run();
    /// Ready to run again with new bindings.
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

/// One connection to a database file.
///
/// Threads: one thread at a time; its owner serialises the calls.
class SqliteConnection {
public:
    /// Opens `file`, created when `create` and missing; throws SqliteError naming the file.
    SqliteConnection(const std::filesystem::path& file, bool create);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    /// Runs statements that yield nothing; throws SqliteError.
    void execute(std::string_view sql);
    /// The first column of the first row of a query, as text; empty without a row.
    std::string queryText(std::string_view sql);
    std::int64_t queryInteger(std::string_view sql);
    std::int64_t lastInsertId() const;
    int changes() const;

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

/// The SQLite library's version, such as "3.40.1".
std::string_view sqliteVersion();

}  // namespace roomcard
