// The database file as the card journal will keep it: WAL mode, synchronous=FULL, secure_delete=ON,
// a reader beside a writer. Short on purpose: it catches a build of SQLite that cannot keep such a
// file (the Windows one runs under wine, with wine's file locks and shared memory), not faults of
// SQLite itself.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace roomcard {
namespace {

namespace fs = std::filesystem;

/// A fresh folder under the system's temporary folder, removed with everything in it.
class DatabaseFolder {
public:
    DatabaseFolder() {
        std::random_device random;
        // create_directory is false when the name is taken: another one is tried.
        do {
            path_ = fs::temp_directory_path() / ("roomcard-sqlite-" + std::to_string(random()));
        } while (!fs::create_directory(path_));
    }
    ~DatabaseFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    DatabaseFolder(const DatabaseFolder&) = delete;
    DatabaseFolder& operator=(const DatabaseFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// One connection to a database file; a failing call throws with SQLite's message.
class Connection {
public:
    explicit Connection(const fs::path& file) {
        // SQLite takes file names in UTF-8 on every system.
        const std::u8string name = file.u8string();
        const int opened = sqlite3_open_v2(std::string(name.begin(), name.end()).c_str(), &db_,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (opened != SQLITE_OK) {
            const std::string message = sqlite3_errstr(opened);
            sqlite3_close(db_);
            throw std::runtime_error("open " + file.string() + ": " + message);
        }
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Runs statements that answer no rows.
    void run(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
    }

    /// The first column of a statement's first row as text; empty when it answers no row.
    std::string answer(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        const int stepped = sqlite3_step(statement);
        std::string text;
        if (stepped == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        return text;
    }

    /// Closes the connection; SQLITE_OK when it closed.
    int close() {
        const int closed = sqlite3_close(db_);
        if (closed == SQLITE_OK) {
            db_ = nullptr;
        }
        return closed;
    }

private:
    sqlite3* db_ = nullptr;
};

/// A connection with the settings the card journal gives its own.
void applyJournalSettings(Connection& db) {
    // SQLite answers the mode it is in: a build or file system without WAL leaves it at "delete".
    const std::string mode = db.answer("PRAGMA journal_mode=WAL");
    if (mode != "wal") {
        throw std::runtime_error("journal_mode=WAL answered \"" + mode + "\"");
    }
    db.run("PRAGMA synchronous=FULL; PRAGMA secure_delete=ON");
    // A write that would have to wait for a reader is refused at once instead of waiting.
    db.run("PRAGMA busy_timeout=0");
}

const std::string roomsInOrder = "SELECT group_concat(room, ',') FROM (SELECT room FROM cards ORDER BY id)";

class WalDatabase : public ::testing::Test {
protected:
    fs::path file() const { return folder_.path() / "journal.sqlite3"; }

    /// Creates the table and writes its rooms in one transaction.
    static void writeFirstRooms(Connection& db) {
        db.run("CREATE TABLE cards(id INTEGER PRIMARY KEY, room TEXT NOT NULL)");
        db.run(
            "BEGIN; INSERT INTO cards(room) VALUES('0909'); INSERT INTO cards(room) VALUES('0910'); COMMIT");
    }

private:
    DatabaseFolder folder_;
};

TEST(SqliteBuild, LibraryIsTheHeadersAndSerialized) {
    EXPECT_STREQ(sqlite3_libversion(), SQLITE_VERSION);
    EXPECT_STREQ(sqlite3_sourceid(), SQLITE_SOURCE_ID);
    // The journal is reached from the request threads and the window's.
    EXPECT_EQ(sqlite3_threadsafe(), 1);
}

TEST_F(WalDatabase, KeepsTheJournalSettings) {
    Connection db(file());
    applyJournalSettings(db);
    writeFirstRooms(db);

    struct Setting {
        const char* query;
        const char* expected;
    };
    const Setting settings[] = {
        {"PRAGMA journal_mode", "wal"},
        {"PRAGMA synchronous", "2"},  // FULL
        {"PRAGMA secure_delete", "1"},
    };
    for (const Setting& setting : settings) {
        EXPECT_EQ(db.answer(setting.query), setting.expected) << setting.query;
    }
    // The commit went to the write-ahead log beside the database.
    EXPECT_TRUE(fs::exists(file().string() + "-wal"));
}

TEST_F(WalDatabase, ReaderAndWriterDoNotBlockEachOther) {
    Connection first(file());
    applyJournalSettings(first);
    writeFirstRooms(first);
    first.run("BEGIN");
    ASSERT_EQ(first.answer(roomsInOrder), "0909,0910");

    Connection second(file());
    applyJournalSettings(second);
    EXPECT_EQ(second.answer(roomsInOrder), "0909,0910");
    // With a rollback journal this commit would be refused as busy while the first one reads.
    second.run("BEGIN; INSERT INTO cards(room) VALUES('0911'); COMMIT");
    EXPECT_EQ(second.answer(roomsInOrder), "0909,0910,0911");

    // The open read keeps what it began with until it ends.
    EXPECT_EQ(first.answer(roomsInOrder), "0909,0910");
    first.run("COMMIT");
    EXPECT_EQ(first.answer(roomsInOrder), "0909,0910,0911");
}

TEST_F(WalDatabase, RowsOutliveTheConnection) {
    {
        Connection db(file());
        applyJournalSettings(db);
        writeFirstRooms(db);
        ASSERT_EQ(db.close(), SQLITE_OK);
    }
    Connection again(file());
    // WAL mode is kept in the file itself.
    EXPECT_EQ(again.answer("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(again.answer(roomsInOrder), "0909,0910");
}

}  // namespace
}  // namespace roomcard
