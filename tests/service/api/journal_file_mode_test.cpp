#include "service/api/card_journal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

namespace roomcard {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Who wrote which room key is the hotel's business: the database, its WAL and shared-memory files
// and their folder are their owner's alone, under any umask, also when an older file was left
// readable by others.
TEST(JournalFileMode, OwnerOnly) {
    const fs::path folder =
        fs::temp_directory_path() / ("roomcard-journal-mode-" + std::to_string(std::random_device{}()));
    const mode_t before = ::umask(0);
    const fs::path state = folder / "state";
    const fs::path database = state / "journal.sqlite3";
    {
        CardJournal journal(state);
        CardOperationRecord record;
        record.operation = "read";
        record.outcome = "no_reply";
        ASSERT_TRUE(journal.append(record));
        // The WAL and shared-memory files exist while the journal is open.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_EQ(modeOf(database.string() + suffix), 0600u) << suffix;
        }
        EXPECT_EQ(modeOf(state), 0700u);
    }

    ::chmod(database.c_str(), 0644);
    {
        CardJournal journal(state);
        ASSERT_TRUE(journal.writable());
        EXPECT_EQ(modeOf(database), 0600u);
    }
    ::umask(before);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace roomcard
