// The card buttons of the window, pressed as the operator presses them, against the encoder
// simulator: what they do is journalled as the operator's, beside the requests' records.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "service/api/card_journal.h"
#include "tests/qt/window_fixture.h"
#include "tools/encoder_sim_core.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::WindowFixture;

class OperatorJournalTest : public WindowFixture {
protected:
    OperatorJournalTest() {
        // The journal goes where the program keeps it by default, under a state folder of
        // this test's own.
        const char* before = std::getenv("XDG_STATE_HOME");
        stateBefore_ = before ? std::optional<std::string>(before) : std::nullopt;
        ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
        // The simulator stands where the fixture linked a device that does not exist.
        const auto ports = config.path() / "roomcard-bridge" / "ports";
        std::filesystem::remove(ports / "COM2");
        EncoderSimOptions options;
        options.portsDir = ports;
        options.comNumber = 2;
        sim_ = std::make_unique<EncoderSim>(options);
        AccessSettings access;
        access.listenAddress = "127.0.0.1";
        bridge.setAccessSettings(access);
        bridge.load(0);
    }

    ~OperatorJournalTest() override {
        bridge.end();
        sim_.reset();
        if (stateBefore_) {
            ::setenv("XDG_STATE_HOME", stateBefore_->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }

    /// Types `digits` into a masked field from its first place, as the operator does.
    void type(QWidget* field, const QString& digits) {
        focus(field);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, digits);
    }

    /// The journal's entries, oldest first, the summaries still open included.
    std::vector<JournalEntry> journal() {
        bridge.cardDesk().journal()->writeOpenSummaries();
        CardJournal reader(state_.path() / "roomcard-bridge");
        auto entries = reader.query({}).value_or(std::vector<JournalEntry>{});
        std::reverse(entries.begin(), entries.end());
        return entries;
    }

    /// The operations' records alone, oldest first.
    std::vector<CardOperationRecord> operations() {
        std::vector<CardOperationRecord> records;
        for (const JournalEntry& entry : journal()) {
            if (entry.operation) {
                records.push_back(*entry.operation);
            }
        }
        return records;
    }

    TempFolder state_;
    std::optional<std::string> stateBefore_;
    std::unique_ptr<EncoderSim> sim_;
};

TEST_F(OperatorJournalTest, TheButtonsAreJournalledAsTheOperatorsWithTheFieldsAndTheReply) {
    showActive();
    type(window.roomNumberField, QStringLiteral("0909"));
    type(window.checkInField, QStringLiteral("2612160312"));
    type(window.checkOutField, QStringLiteral("2612171200"));
    ASSERT_EQ(window.roomNumberField->text(), QStringLiteral("0909"));

    // The sequence runs on the window thread within the click: its record is on the disk when
    // the click returns.
    QTest::mouseClick(window.writeCardButton, Qt::LeftButton);
    ASSERT_TRUE(errors.empty()) << errors.front();
    QTest::mouseClick(window.readButton, Qt::LeftButton);
    ASSERT_TRUE(errors.empty()) << errors.front();

    const auto records = operations();
    ASSERT_EQ(records.size(), 2u);
    const CardOperationRecord& write = records[0];
    EXPECT_EQ(write.source, OperationSourceKind::Operator);
    EXPECT_EQ(write.address, std::nullopt);
    EXPECT_EQ(write.user, std::nullopt);
    EXPECT_EQ(write.requestId, std::nullopt);
    EXPECT_EQ(write.idempotencyKey, std::nullopt);
    EXPECT_EQ(write.operation, "write");
    EXPECT_EQ(write.room, "0909");
    EXPECT_EQ(write.checkIn, "2612160312");
    EXPECT_EQ(write.checkOut, "2612171200");
    EXPECT_EQ(write.outcome, "replied");
    EXPECT_EQ(write.reply, "OK");
    // The simulator replies 30 ms after the write frame; the sequence keeps the window thread
    // for two seconds after it, so a time taken when the window thread got the reply is 2000 or
    // more.
    ASSERT_TRUE(write.replyAfterMs.has_value());
    EXPECT_GE(*write.replyAfterMs, 0);
    EXPECT_LT(*write.replyAfterMs, 1000);
    // The record tells what the encoder was sent.
    ASSERT_FALSE(sim_->commands().empty());
    EXPECT_EQ(sim_->commands()[0].bytes, "\x02)42000173509090012612160312261217120001010000\x03");

    const CardOperationRecord& read = records[1];
    EXPECT_EQ(read.source, OperationSourceKind::Operator);
    EXPECT_EQ(read.operation, "read");
    EXPECT_EQ(read.room, std::nullopt);
    EXPECT_EQ(read.outcome, "replied");
    EXPECT_EQ(read.reply, defaultCardText);
}

// A button that never reached the encoder costs no record of its own: it is counted in the
// operator's summary of its outcome.
TEST_F(OperatorJournalTest, AButtonThatFindsNoEncoderIsCountedInASummary) {
    // The device is unplugged: its link names a device that is no longer there.
    sim_.reset();
    const auto ports = config.path() / "roomcard-bridge" / "ports";
    std::filesystem::create_symlink(config.path() / "no-such-device", ports / "COM2");
    showActive();
    QTest::mouseClick(window.writeCardButton, Qt::LeftButton);
    QTest::mouseClick(window.writeCardButton, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 2u);
    const auto entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].summary);
    EXPECT_EQ(entries[0].summary->client, "operator");
    EXPECT_EQ(entries[0].summary->outcome, "port_unavailable");
    EXPECT_EQ(entries[0].summary->count, 2u);
}

}  // namespace
}  // namespace roomcard
