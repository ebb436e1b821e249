#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace roomcard {

class SqliteConnection;

/// The latest right login of each client address, in a table of the journal's database
/// (`right_logins`), so that a restart still knows which addresses are the desks. An address
/// and a time only, never a user name or a credential.
///
/// The journal makes the database, its folder and their modes; this table opens the file only
/// once it is there, with a connection of its own beside the journal's (WAL lets both write the
/// one file, each waiting briefly for the other).
///
/// Threads: any; one lock serialises the connection. Each call may throw SqliteError.
class RightLoginTable {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit RightLoginTable(std::filesystem::path database);
    ~RightLoginTable();
    RightLoginTable(const RightLoginTable&) = delete;
    RightLoginTable& operator=(const RightLoginTable&) = delete;

    /// Forgets the addresses whose latest right login was at or before `forgetBefore`, and gives
    /// the others with theirs.
    std::vector<std::pair<std::string, TimePoint>> keptSince(TimePoint forgetBefore);

    /// `at` becomes the latest right login of `address`, unless a later one is kept already; the
    /// addresses whose latest was at or before `forgetBefore` are forgotten in the same step.
    void keep(const std::string& address, TimePoint at, TimePoint forgetBefore);

private:
    /// The open connection with the table made. Lock held.
    SqliteConnection& connectionLocked();

    const std::filesystem::path database_;
    std::mutex mutex_;
    std::unique_ptr<SqliteConnection> connection_;
};

}  // namespace roomcard
