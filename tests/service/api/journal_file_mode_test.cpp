#include "service/api/card_journal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

namespace roomcard {
namespace {

namespace fs = std::filesystem;

// Who wrote which room key is the hotel's business: the journal and its folder are its owner's
// alone, also when an older file was left readable by others.
TEST(JournalFileMode, OwnerOnly) {
    const fs::path folder =
        fs::temp_directory_path() / ("roomcard-journal-mode-" + std::to_string(std::random_device{}()));
    const mode_t before = ::umask(0);
    {
        CardJournal journal(folder / "state");
        CardOperationRecord record;
        record.operation = "read";
        record.outcome = "no_reply";
        ASSERT_TRUE(journal.append(record));
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder / "state" / "journal.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod((folder / "state" / "journal.jsonl").c_str(), 0644);
    {
        CardJournal journal(folder / "state");
        ASSERT_TRUE(journal.writable());
    }
    ASSERT_EQ(::stat((folder / "state" / "journal.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(before);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace roomcard
