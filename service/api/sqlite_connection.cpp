/*
 * Wraps SQLite's C handles in owning objects and turns its error codes into SqliteError. A
 * statement is prepared on a connection's handle, bound, stepped, and read column by column while
 * step() returns true. It only borrows that handle, so it must be destroyed before the connection:
 * sqlite3_close refuses to close while statements remain.
 */
#include "service/api/sqlite_connection.h"

#include <sqlite3.h>

namespace roomcard {

namespace {

// The message belongs to the latest call on `db`, so this must run before any other call on that
// handle.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw SqliteError(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // Only the first statement in `sql` is compiled. On failure SQLite leaves `statement_` null,
    // so throwing here leaks nothing.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
        fail(db, "cannot prepare a statement");
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    // Binding is refused while a statement is partway through its rows; reset() comes first.
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        fail(db_, "cannot bind a value");
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not outlive this
    // call.
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail(db_, "cannot bind a value");
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_, "cannot bind a value");
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
        fail(db_, "cannot bind a value");
    }
    return *this;
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // Every other result throws, a lock still held after the busy timeout included.
    fail(db_, "cannot run a statement");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    // The code returned here only repeats an error that step() has already thrown.
    sqlite3_reset(statement_);
    // A reset alone keeps the old values; clearing makes any parameter not bound again NULL.
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
    // NULL reads as 0 here; optionalInteger() tells the two apart.
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::text(int column) const {
    // Text and blobs alike: the bytes as stored, NUL bytes included.
    const void* bytes = sqlite3_column_blob(statement_, column);
    // Asked after the bytes, because fetching them may convert the value and change its length.
    const int size = sqlite3_column_bytes(statement_, column);
    // SQLite gives a null pointer for NULL and for an empty blob; both become an empty string.
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                            : std::string();
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
    // The type is checked first, since it is no longer defined once a read has converted the
    // value.
    return isNull(column) ? std::nullopt : std::optional(text(column));
}

std::optional<std::int64_t> SqliteStatement::optionalInteger(int column) const {
    return isNull(column) ? std::nullopt : std::optional(integer(column));
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file, bool create) {
    // NOMUTEX drops SQLite's own lock on the connection, hence the need for callers to serialise.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    // SQLite takes UTF-8 names on every system.
    const std::u8string utf8 = file.u8string();
    const std::string name(utf8.begin(), utf8.end());
    if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle. Its message is copied before closing frees
        // it, and it is closed here because the destructor does not run when a constructor throws.
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError("cannot open " + file.string() + ": " + reason);
    }
    // A writer and a reader that meet wait a little for each other rather than fail at once; in
    // WAL mode they meet only at a checkpoint.
    sqlite3_busy_timeout(db_, 2000);
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close(db_);
}

void SqliteConnection::execute(std::string_view sql) {
    char* message = nullptr;
    // Runs several statements separated by semicolons and stops at the first error; outside a
    // transaction the earlier ones stay in effect.
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw SqliteError(reason);
    }
}

std::string SqliteConnection::queryText(std::string_view sql) {
    SqliteStatement statement(db_, sql);
    return statement.step() ? statement.text(0) : std::string();
}

std::int64_t SqliteConnection::queryInteger(std::string_view sql) {
    SqliteStatement statement(db_, sql);
    // A result of 0 can mean no row, a NULL or a stored 0.
    return statement.step() ? statement.integer(0) : 0;
}

std::int64_t SqliteConnection::lastInsertId() const {
    // Inserts into WITHOUT ROWID tables, such as right_logins, do not change this value.
    return sqlite3_last_insert_rowid(db_);
}

int SqliteConnection::changes() const {
    // Counts the rows of the latest INSERT, UPDATE or DELETE; other statements leave it as it was.
    return sqlite3_changes(db_);
}

std::string_view sqliteVersion() {
    return sqlite3_libversion();
}

}  // namespace roomcard
