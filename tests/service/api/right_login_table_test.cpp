#include "service/api/right_login_table.h"

#include <gtest/gtest.h>

#include <random>

#include "service/access/known_addresses.h"
#include "service/api/card_journal.h"
#include "service/api/sqlite_connection.h"

namespace roomcard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

/// A fresh folder for one test, removed afterwards.
class LoginFolder {
public:
    LoginFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("roomcard-logins-" + std::to_string(random()));
    }
    ~LoginFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// One run of the bridge as far as its known addresses go: the journal makes the database, the
/// table keeps the logins in it, and the addresses are read back at the start.
class BridgeRun {
public:
    BridgeRun(const fs::path& folder, const system_clock::time_point& now)
        : journal_(folder, CardJournal::Limits{}, [&now] { return now; }), table_(journal_.path()) {
        journal_.open();
        KnownAddresses::Storage storage;
        storage.load = [this](KnownAddresses::TimePoint forgetBefore) {
            return table_.keptSince(forgetBefore);
        };
        storage.save = [this](const std::string& address, KnownAddresses::TimePoint at,
                              KnownAddresses::TimePoint forgetBefore) {
            table_.keep(address, at, forgetBefore);
        };
        known_.emplace([&now] { return now; }, std::move(storage));
    }

    KnownAddresses& known() { return *known_; }
    CardJournal& journal() { return journal_; }

private:
    CardJournal journal_;
    RightLoginTable table_;
    std::optional<KnownAddresses> known_;
};

TEST(KnownAddresses, OutliveARestartInTheJournalsDatabaseAndGoAfterThirtyDays) {
    LoginFolder folder;
    system_clock::time_point now = sys_days{year{2026} / 12 / 1} + hours{8};
    const auto loggedIn = now;
    {
        BridgeRun first(folder.path(), now);
        EXPECT_FALSE(first.known().knows("192.0.2.10"));
        first.known().noteRightLogin("192.0.2.10");
        now += days{10};
        first.known().noteRightLogin("192.0.2.11");
        EXPECT_TRUE(first.known().knows("192.0.2.10"));
    }
    now += hours{1};
    {
        BridgeRun second(folder.path(), now);
        EXPECT_TRUE(second.known().knows("192.0.2.10"));
        EXPECT_TRUE(second.known().knows("192.0.2.11"));
        EXPECT_FALSE(second.known().knows("192.0.2.12"));
        // The journal still opens and writes beside the table in its file.
        EXPECT_TRUE(second.journal().writable());

        // Thirty days after its last right login an address is forgotten within the run too.
        now = loggedIn + KnownAddresses::forgetAfter - milliseconds{1};
        EXPECT_TRUE(second.known().knows("192.0.2.10"));
        now += milliseconds{1};
        EXPECT_FALSE(second.known().knows("192.0.2.10"));
        EXPECT_TRUE(second.known().knows("192.0.2.11"));
    }
    {
        // And from the file: a start reads it no more, and it is gone from the table.
        BridgeRun third(folder.path(), now);
        EXPECT_FALSE(third.known().knows("192.0.2.10"));
        EXPECT_TRUE(third.known().knows("192.0.2.11"));
    }
    SqliteConnection db(folder.path() / "journal.sqlite3", false);
    EXPECT_EQ(db.queryText("SELECT group_concat(address) FROM right_logins"), "192.0.2.11");
}

TEST(RightLoginTable, KeepsTheLatestLoginOfAnAddressWhateverTheOrderOfWrites) {
    LoginFolder folder;
    system_clock::time_point now = sys_days{year{2026} / 12 / 1};
    CardJournal journal(folder.path(), CardJournal::Limits{}, [&now] { return now; });
    journal.open();
    RightLoginTable table(journal.path());
    const auto early = now - days{1};
    const auto late = now;
    // Two request threads may finish their writes in either order.
    table.keep("192.0.2.10", late, early - days{30});
    table.keep("192.0.2.10", early, early - days{30});
    table.keep("192.0.2.20", early, early - days{30});
    auto kept = table.keptSince(early - milliseconds{1});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::pair<std::string, RightLoginTable::TimePoint>>{{"192.0.2.10", late},
                                                                                     {"192.0.2.20", early}}));
    // A write forgets the addresses whose time is up in the same step.
    table.keep("192.0.2.30", late, early);
    kept = table.keptSince(early - days{30});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::pair<std::string, RightLoginTable::TimePoint>>{{"192.0.2.10", late},
                                                                                     {"192.0.2.30", late}}));
}

TEST(RightLoginTable, WithoutTheJournalsFileNothingIsMadeAndTheAddressesStayInMemory) {
    LoginFolder folder;
    fs::create_directories(folder.path());
    const fs::path database = folder.path() / "journal.sqlite3";
    RightLoginTable table(database);
    EXPECT_THROW(table.keptSince(system_clock::now() - days{30}), SqliteError);

    const auto now = system_clock::now();
    KnownAddresses::Storage storage;
    int failures = 0;
    storage.load = [&](KnownAddresses::TimePoint forgetBefore) {
        try {
            return table.keptSince(forgetBefore);
        } catch (const SqliteError&) {
            ++failures;
            throw;
        }
    };
    storage.save = [&](const std::string& address, KnownAddresses::TimePoint at,
                       KnownAddresses::TimePoint before) {
        try {
            table.keep(address, at, before);
        } catch (const SqliteError&) {
            ++failures;
            throw;
        }
    };
    KnownAddresses known([now] { return now; }, std::move(storage));
    known.noteRightLogin("192.0.2.10");
    EXPECT_TRUE(known.knows("192.0.2.10"));
    EXPECT_EQ(failures, 2);
    EXPECT_FALSE(fs::exists(database));
}

}  // namespace
}  // namespace roomcard
