// The line a failed card button leaves in the window's activity log, in both languages: Big5 in
// the core, shown decoded; it stays once the error box has gone. (A port held by another program
// needs another process; the end-to-end suite holds one.)
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTest>
#include <cctype>
#include <memory>
#include <string>

#include "app/big5/big5_text.h"
#include "base/clerk_language.h"
#include "tests/qt/window_fixture.h"
#include "tools/encoder_sim_core.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

/// How the encoder stands for a case.
enum class EncoderState { silent, missing, vanishing, noPortChosen };

// Each test calls start() once, presses a card button, then compares newestLine() and the
// fixture's errors with what the case expects. The simulator exists only for the cases that need a
// device, so sim_ may be null.
class ClerkLinesTest : public WindowFixture {
protected:
    // The bridge ends first, while the simulator still stands, so the device does not disappear
    // under a running bridge. The language is not held by the fixture, so it is put back to
    // English or a Chinese case would colour the tests after it.
    ~ClerkLinesTest() override {
        bridge.end();
        sim_.reset();
        setClerkLanguage(ClerkLanguage::english);
    }

    // Brings language, encoder, bridge and window to the state of the case, and leaves 0312 in the
    // room field so that the write lines have a room to name.
    void start(EncoderState state, ClerkLanguage language) {
        // As the start sets it from the stored Language, before the port has a thread.
        setClerkLanguage(language);
        const auto ports = config.path() / "roomcard-bridge" / "ports";
        // For a missing device the COM2 entry already in the ports folder is left alone; no
        // simulator takes its place.
        if (state != EncoderState::missing) {
            std::filesystem::remove(ports / "COM2");
            EncoderSimOptions options;
            options.portsDir = ports;
            options.comNumber = 2;
            // The plans are changed through a reference, so the edits reach the options the
            // simulator is built from. Silent empties the reply of every command kind.
            for (auto& [kind, plan] : options.plans) {
                if (state == EncoderState::silent) {
                    plan.data.reset();
                }
                // Only the write plan can vanish: a read in the vanishing state keeps its normal
                // plan.
                plan.vanish = state == EncoderState::vanishing && kind == CommandKind::write;
            }
            sim_ = std::make_unique<EncoderSim>(options);
        }
        AccessSettings access;
        access.listenAddress = "127.0.0.1";
        bridge.setAccessSettings(access);
        bridge.load(0);  // any free HTTP port
        // Number 0 means that no port is chosen. It is set after load(), so the case's choice is
        // the last one made.
        bridge.setComNumber(state == EncoderState::noPortChosen ? 0 : 2);
        showActive();
        focus(window.roomNumberField);
        // Home puts the cursor at the first place, so the four digits fill the field from its
        // start.
        QTest::keyClick(window.roomNumberField, Qt::Key_Home);
        QTest::keyClicks(window.roomNumberField, QStringLiteral("0312"));
    }

    // The log keeps its newest line in row 0. An empty log gives an empty string, which fails the
    // comparison instead of crashing.
    QString newestLine() const { return window.activityLogList->model()->index(0, 0).data().toString(); }

    std::unique_ptr<EncoderSim> sim_;
};

// The texts are UTF-8 and are compared as whole lines, leading stars included; `write` picks the
// button to press.
struct ButtonCase {
    const char* name;
    EncoderState state;
    bool write;
    const char* english;
    const char* chinese;
};

// A write that may have reached the card is "not confirmed" and asks for a read; one that never
// started is "not done". Only write lines name the room.
const ButtonCase buttonCases[] = {
    {"write, no reply", EncoderState::silent, true,
     "** 0312 write not confirmed: the encoder did not answer; read the card to check",
     "** 0312 寫卡未確認：讀寫卡機沒有回應，請讀卡確認"},
    {"read, no reply", EncoderState::silent, false,
     "** read not done: the encoder did not answer; put the card on the encoder and read again",
     "** 讀卡未完成：讀寫卡機沒有回應，請把卡片放在讀寫卡機上再讀一次"},
    {"write, device missing", EncoderState::missing, true,
     "** 0312 write not done: COM2 does not exist on this computer; plug the encoder in or choose its port, "
     "then "
     "write again",
     "** 0312 寫卡未完成：這台電腦沒有 COM2，請接上讀寫卡機或選擇它的連接埠，再寫一次"},
    {"read, device missing", EncoderState::missing, false,
     "** read not done: COM2 does not exist on this computer; plug the encoder in or choose its port, then "
     "read "
     "again",
     "** 讀卡未完成：這台電腦沒有 COM2，請接上讀寫卡機或選擇它的連接埠，再讀一次"},
    {"write, no port chosen", EncoderState::noPortChosen, true,
     "** 0312 write not done: no COM port is chosen; choose the encoder's port, then write again",
     "** 0312 寫卡未完成：尚未選擇連接埠，請選擇讀寫卡機的連接埠後再寫一次"},
    {"write, port lost", EncoderState::vanishing, true,
     "** 0312 write not confirmed: the encoder's port was lost during the write; plug the encoder in again "
     "and "
     "read the card to check",
     "** 0312 寫卡未確認：寫卡時讀寫卡機的連接埠中斷，請重新接上讀寫卡機並讀卡確認"},
};

// Six cases in two languages make twelve tests.
class ClerkLineOfAButton : public ClerkLinesTest,
                           public ::testing::WithParamInterface<std::tuple<ButtonCase, ClerkLanguage>> {};

TEST_P(ClerkLineOfAButton, StaysInTheLogInTheClerksLanguage) {
    const auto& [c, language] = GetParam();
    start(c.state, language);
    QTest::mouseClick(c.write ? window.writeCardButton : window.readButton, Qt::LeftButton);
    EXPECT_EQ(newestLine(), QString::fromUtf8(language == ClerkLanguage::chinese ? c.chinese : c.english));
    // A failure that reaches the error box has gone there as well; a missing reply has no box.
    EXPECT_EQ(errors.empty(), c.state == EncoderState::silent) << (errors.empty() ? "" : errors.front());
}

INSTANTIATE_TEST_SUITE_P(EveryButtonCase, ClerkLineOfAButton,
                         ::testing::Combine(::testing::ValuesIn(buttonCases),
                                            ::testing::Values(ClerkLanguage::english,
                                                              ClerkLanguage::chinese)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name;
                             // Test names may hold only letters, digits and underscores: "write,
                             // no reply" becomes "write__no_reply", then "_en" or "_zh" keeps the
                             // two languages apart.
                             for (char& ch : name) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name +
                                    (std::get<1>(info.param) == ClerkLanguage::chinese ? "_zh" : "_en");
                         });

TEST_F(ClerkLinesTest, AChineseErrorBoxExplainsInChineseBelowThePortsOwnMessage) {
    start(EncoderState::missing, ClerkLanguage::chinese);
    QTest::mouseClick(window.writeCardButton, Qt::LeftButton);
    // This must stop the test on failure, since front() below needs an entry.
    ASSERT_EQ(errors.size(), 1u);
    const QString box = QString::fromStdU16String(decodeBig5(errors.front()));
    // The port's own message stays English in a Chinese box, and a blank line parts it from the
    // explanation.
    EXPECT_TRUE(box.startsWith(QStringLiteral("ie_BadId - Specified comport doesn't exist.\n\n")))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromUtf8("請把讀寫卡機的裝置連結到連接埠資料夾"))) << box.toStdString();
    EXPECT_TRUE(box.endsWith(QString::fromUtf8("或選擇其他連接埠。"))) << box.toStdString();
}

}  // namespace
}  // namespace roomcard
