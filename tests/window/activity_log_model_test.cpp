/*
 * Checks that the list model mirrors an `ActivityLog` with the newest line at row 0, decodes its
 * Big5 bytes for display and may go away before the log does. Lines go in through the log and are
 * read back through the model, so both are tested together.
 */
#include "app/activity_log_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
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
    // The explicit length 6 keeps the zero byte and the `b` behind it; a plain literal would
    // already end at the zero byte.
    log.insertTop(std::string("** a\0b", 6));
    log.insertTop("");

    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(row(model, 0), QString());
    EXPECT_EQ(row(model, 1), QStringLiteral("** a"));
    EXPECT_EQ(row(model, 2), QString::fromUtf8("** \xE6\x88\x90\xE5\x8A\x9F"));
    EXPECT_EQ(row(model, 3), QStringLiteral("## x"));
    ASSERT_EQ(inserted.count(), 4);
    // The arguments are parent, first row and last row, so each insertion has to announce row 0
    // alone.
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
    // The first model is gone here; a log still notifying it would touch a destroyed object.
    log.insertTop("two");
    ActivityLogModel later(log);
    EXPECT_EQ(later.rowCount(), 2);
    EXPECT_EQ(row(later, 0), QStringLiteral("two"));
}

TEST(ActivityLogModel, AMillionLinesAreAllThereInOrder) {
    ActivityLog log;
    ActivityLogModel model(log);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    constexpr int kLines = 1'000'000;
    for (int i = 0; i < kLines; ++i) {
        log.insertTop("** line " + std::to_string(i));
    }
    QApplication::processEvents();
    ASSERT_EQ(model.rowCount(), kLines);
    EXPECT_EQ(view.model()->rowCount(), kLines);
    EXPECT_EQ(row(model, 0), QStringLiteral("** line 999999"));
    EXPECT_EQ(row(model, kLines - 1), QStringLiteral("** line 0"));
    EXPECT_EQ(row(model, 500'000), QStringLiteral("** line 499999"));
    EXPECT_EQ(view.indexAt(QPoint(5, 5)).row(), 0);
}

}  // namespace
}  // namespace roomcard
