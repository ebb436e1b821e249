/*
 * Checks the tray icon, its tooltip and its notifications, all derived from records of card
 * operations. The picture is worked out from a status alone, with the local time supplied by a
 * function, so the zone of the machine plays no part. Notices also depend on a clock, which is set
 * by hand here, because they are spaced in time. Texts come out as Big5 and are converted before
 * they are compared with the UTF-8 literals in the tables.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/big5/big5_text.h"
#include "app/tray_state/tray_notices.h"
#include "app/tray_state/tray_picture.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;

// Goes through UTF-16, since decodeBig5 yields that.
std::string utf8(std::string_view big5) {
    return utf8FromUtf16(decodeBig5(big5));
}

// 2027-01-03 14:02:30 in a zone the test decides: the tooltip shows local hours and minutes.
const auto operationTime = std::chrono::system_clock::from_time_t(1'798'984'950);
// Takes the place of the system's time conversion. It checks that the operation's own time is what
// gets converted, and answers 14:02 whatever the zone.
std::tm fixedLocalTime(std::time_t seconds) {
    EXPECT_EQ(seconds, 1'798'984'950);
    std::tm local{};
    local.tm_hour = 14;
    local.tm_min = 2;
    return local;
}

// The room defaults to 0312 because most cases are writes; the reads pass no room, and their texts
// then leave it out.
CardOperationRecord operation(const char* kind, const char* outcome, OperationSourceKind source,
                              std::optional<std::string> room = "0312") {
    CardOperationRecord record;
    record.time = operationTime;
    record.operation = kind;
    record.outcome = outcome;
    record.source = source;
    record.room = std::move(room);
    return record;
}

// Sets just the parts of the status the picture is tested on; a port or last operation that is not
// given stays empty.
CardDeskStatus status(std::optional<std::uint16_t> port, bool present, bool running, std::size_t waiting,
                      std::optional<CardOperationRecord> last) {
    CardDeskStatus s;
    s.encoder.comPort = port;
    s.encoder.present = present;
    s.cardOperationRunning = running;
    s.cardOperationsWaiting = waiting;
    s.lastOperation = std::move(last);
    return s;
}

TEST(TrayPicture, TheIconAndTooltipFollowTheStatus) {
    using K = TrayIconKind;
    const auto http = OperationSourceKind::Http;
    struct Case {
        const char* what;
        CardDeskStatus status;
        K icon;
        const char* chinese;
        const char* english;
    };
    // A running operation decides the icon even when the last one got no reply. Otherwise a
    // missing port or device, or a last operation that failed or went unconfirmed, means trouble,
    // and waiting operations change only the count. The tooltip leaves out the middle part when
    // there is no last operation. An answered write still shows as done beside a missing device.
    const Case cases[] = {
        {"a fresh start, device there", status(2, true, false, 0, std::nullopt), K::Ready, "COM2 · 0 等待中",
         "COM2 · 0 waiting"},
        {"a write answered", status(2, true, false, 0, operation("write", "replied", http)), K::Ready,
         "COM2 · 14:02 寫卡 0312 成功 · 0 等待中", "COM2 · 14:02 write 0312 done · 0 waiting"},
        {"a read answered, two waiting",
         status(2, true, false, 2, operation("read", "replied", http, std::nullopt)), K::Ready,
         "COM2 · 14:02 讀卡 成功 · 2 等待中", "COM2 · 14:02 read done · 2 waiting"},
        {"an operation running", status(2, true, true, 1, operation("write", "no_reply", http)), K::Running,
         "COM2 · 14:02 寫卡 0312 未確認 · 1 等待中", "COM2 · 14:02 write 0312 not confirmed · 1 waiting"},
        {"no reply", status(2, true, false, 0, operation("write", "no_reply", http)), K::Trouble,
         "COM2 · 14:02 寫卡 0312 未確認 · 0 等待中", "COM2 · 14:02 write 0312 not confirmed · 0 waiting"},
        {"the port lost",
         status(3, true, false, 0, operation("write", "port_lost", OperationSourceKind::Api)), K::Trouble,
         "COM3 · 14:02 寫卡 0312 失敗 · 0 等待中", "COM3 · 14:02 write 0312 failed · 0 waiting"},
        {"the device missing", status(2, false, false, 0, operation("write", "replied", http)), K::Trouble,
         "COM2 無裝置 · 14:02 寫卡 0312 成功 · 0 等待中",
         "COM2 no device · 14:02 write 0312 done · 0 waiting"},
        {"no port chosen", status(std::nullopt, false, false, 0, std::nullopt), K::Trouble,
         "未選擇連接埠 · 0 等待中", "no port chosen · 0 waiting"},
    };
    // Both languages are checked for each status, as the icon must not depend on the language.
    for (const auto& c : cases) {
        const TrayPicture chinese = trayPicture(c.status, ClerkLanguage::chinese, fixedLocalTime);
        const TrayPicture english = trayPicture(c.status, ClerkLanguage::english, fixedLocalTime);
        EXPECT_EQ(chinese.icon, c.icon) << c.what;
        EXPECT_EQ(english.icon, c.icon) << c.what;
        EXPECT_EQ(utf8(chinese.tooltip), c.chinese) << c.what;
        EXPECT_EQ(utf8(english.tooltip), c.english) << c.what;
    }
}

// Only failures of the Http and Api sources give a notice; the same failure from the Operator
// source gives none. The room comes first when there is one, and each outcome has its own advice.
TEST(TrayNotices, AFailureTheFrontDeskAskedForIsToldRoomFirst) {
    struct Case {
        const char* what;
        CardOperationRecord record;
        const char* chinese;  // empty: no notification
        const char* english;
    };
    const auto http = OperationSourceKind::Http;
    const Case cases[] = {
        {"no reply to the route", operation("write", "no_reply", http),
         "0312 寫卡未確認：讀寫卡機沒有回應，請讀卡確認",
         "0312 write not confirmed: the encoder did not answer; read the card to check"},
        {"no port for the API", operation("write", "port_unavailable", OperationSourceKind::Api),
         "0312 寫卡失敗：找不到讀寫卡機或被其他程式使用",
         "0312 write failed: the encoder's port is missing or held by another program"},
        {"the port lost in a read", operation("read", "port_lost", http, std::nullopt),
         "讀卡失敗：連接埠中斷，請檢查讀寫卡機及連接線",
         "read failed: the port went during the operation; check the encoder and its cable"},
        {"the program ending", operation("write", "ending", http), "0312 寫卡失敗：請再試一次",
         "0312 write failed: try it again"},
        {"an answered write", operation("write", "replied", http), "", ""},
        {"a button's failure: its error box tells it",
         operation("write", "port_unavailable", OperationSourceKind::Operator), "", ""},
    };
    for (const auto& c : cases) {
        for (const auto language : {ClerkLanguage::chinese, ClerkLanguage::english}) {
            // A clock of its own per case, so that the spacing of notifications plays no part.
            ManualClock clock;
            TrayNotices notices(clock);
            const auto notice = notices.noticeFor(c.record, language);
            const std::string expected = language == ClerkLanguage::english ? c.english : c.chinese;
            // An empty text in the table means silence is expected, so there is no notice to look
            // into and the loop moves on.
            if (expected.empty()) {
                EXPECT_FALSE(notice) << c.what;
                continue;
            }
            // Stops the test here if there is no notice, because the next lines dereference it.
            ASSERT_TRUE(notice) << c.what;
            EXPECT_EQ(notice->title, "RoomCard Bridge");
            EXPECT_EQ(utf8(notice->text), expected) << c.what;
        }
    }
}

// Following the clock: shown at 5,000 ms, refused at 34,999, shown at 35,000, refused at 45,000
// and shown at 65,000. The refused ones do not restart the 30 s.
TEST(TrayNotices, AtMostOneNotificationInThirtySeconds) {
    // Starting at 5 s shows that the first notice does not have to wait until 30 s have passed on
    // the clock.
    ManualClock clock(5'000ms);
    TrayNotices notices(clock);
    const auto failure = operation("write", "no_reply", OperationSourceKind::Http);
    ASSERT_TRUE(notices.noticeFor(failure, ClerkLanguage::english));
    clock.advance(29'999ms);
    EXPECT_FALSE(notices.noticeFor(failure, ClerkLanguage::english)) << "a second one within 30 s";
    // Answered operations and a button's failures between them do not move the 30 s on.
    EXPECT_FALSE(
        notices.noticeFor(operation("write", "replied", OperationSourceKind::Http), ClerkLanguage::english));
    clock.advance(1ms);
    EXPECT_TRUE(notices.noticeFor(failure, ClerkLanguage::english)) << "30 s after the first";
    clock.advance(10'000ms);
    EXPECT_FALSE(notices.noticeFor(failure, ClerkLanguage::english))
        << "the 30 s count from the last one shown, not from the last failure";
    // Exactly 30 s after the notice at 35,000 ms, but only 20 s after the refused one, so counting
    // from the last failure would fail here.
    clock.advance(20'000ms);
    EXPECT_TRUE(notices.noticeFor(failure, ClerkLanguage::english));
}

}  // namespace
}  // namespace roomcard
