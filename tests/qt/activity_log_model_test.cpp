/*
 * Checks ActivityLogModel, the Qt list model over an ActivityLog: lines go in through the log, and
 * the tests read the rows and the insert and remove signals of the model. Row 0 is the newest
 * line. Each test declares the log before its model, so the model is destroyed first, while the
 * log still exists.
 */
#include "app/qt/activity_log_model.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QPersistentModelIndex>
#include <QSignalSpy>

namespace roomcard {
namespace {

QString row(const ActivityLogModel& model, int r) {
    return model.index(r, 0).data().toString();
}

TEST(ActivityLogModel, ShowsTheNewestLineOnTopDecodedUpToItsFirstZeroByte) {
    ActivityLog log;
    ActivityLogModel model(log);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    log.insertTop("## x");
    log.insertTop("** \xA6\xA8\xA5\x5C");  // 成功, whose second character ends in a backslash byte
    // The explicit length 6 carries the zero byte and the "b" behind it into the log.
    log.insertTop(std::string("** a\0b", 6));
    log.insertTop("");

    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(row(model, 0), QString());
    EXPECT_EQ(row(model, 1), QStringLiteral("** a"));
    EXPECT_EQ(row(model, 2), QString::fromUtf8("** \xE6\x88\x90\xE5\x8A\x9F"));
    EXPECT_EQ(row(model, 3), QStringLiteral("## x"));
    ASSERT_EQ(inserted.count(), 4);
    // Arguments 1 and 2 are the first and last row inserted.
    for (const auto& arguments : inserted) {
        EXPECT_EQ(arguments.at(1).toInt(), 0);
        EXPECT_EQ(arguments.at(2).toInt(), 0);
    }
}

TEST(ActivityLogModel, ALogThatOutlivesItsModelGoesOnTakingLines) {
    ActivityLog log;
    {
        ActivityLogModel model(log);
        log.insertTop("one");
    }
    log.insertTop("two");
    ActivityLogModel later(log);
    EXPECT_EQ(later.rowCount(), 2);
    EXPECT_EQ(row(later, 0), QStringLiteral("two"));
}

TEST(ActivityLogModel, DroppedOldLinesLeaveAsTheLastRows) {
    ActivityLog log(10);
    ActivityLogModel model(log);
    QListView view;
    view.setModel(&model);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // 4 + 4 + 2 bytes fill the capacity of 10 exactly, so nothing is removed yet.
    for (const char* line : {"aaaa", "bbbb", "cc"}) {
        log.insertTop(line);
    }
    const QPersistentModelIndex oldest = model.index(2, 0);
    const QPersistentModelIndex middle = model.index(1, 0);
    ASSERT_EQ(middle.data().toString(), QStringLiteral("bbbb"));
    EXPECT_EQ(removed.count(), 0);

    log.insertTop("dddddd");  // 16 bytes in all: "aaaa" and "bbbb" must go
    // One signal covers both lines. Rows 1 to 2 are their places before "dddddd" goes in; removed
    // after it, they would be rows 2 to 3.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 2);
    EXPECT_FALSE(oldest.isValid());
    EXPECT_FALSE(middle.isValid());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(row(model, 0), QStringLiteral("dddddd"));
    EXPECT_EQ(row(model, 1), QStringLiteral("cc"));

    const QPersistentModelIndex kept = model.index(1, 0);
    log.insertTop("e");  // 9 bytes: nothing goes, "cc" moves down a row
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(kept.row(), 2);
    EXPECT_EQ(kept.data().toString(), QStringLiteral("cc"));
}

}  // namespace
}  // namespace roomcard
