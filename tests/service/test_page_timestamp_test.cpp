#include "service/routes/test_page_timestamp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <string>

namespace roomcard {
namespace {

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

/// A POSIX locale object for one test; the test is skipped when the machine lacks the locale.
class LocaleTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            freelocale(locale_);
        }
    }

    /// The named locale, or nullptr after GTEST_SKIP when it is not installed.
    locale_t use(const char* name) {
        locale_ = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
        return locale_;
    }

    locale_t locale_ = static_cast<locale_t>(nullptr);
};

#define USE_LOCALE_OR_SKIP(name)                                                                         \
    locale_t locale = use(name);                                                                         \
    if (locale == static_cast<locale_t>(nullptr)) {                                                      \
        GTEST_SKIP() << "locale " << name << " is not installed (scripts/install-deps.sh generates it)"; \
    }

TEST_F(LocaleTest, TaiwanLocaleWritesTheMinguoYear) {
    USE_LOCALE_OR_SKIP("zh_TW.UTF-8");
    EXPECT_EQ(formatTestPageTimestamp(localTime(2026, 3, 7, 14, 5, 9), locale), "0115/03/07 14:05:09");
    EXPECT_EQ(formatTestPageTimestamp(localTime(2005, 12, 31, 23, 59, 58), locale), "0094/12/31 23:59:58");
    EXPECT_EQ(formatTestPageTimestamp(localTime(2011, 1, 2, 0, 0, 0), locale), "0100/01/02 00:00:00");
}

TEST_F(LocaleTest, UsEnglishWritesTheCommonYearWithItsSeparators) {
    USE_LOCALE_OR_SKIP("en_US.UTF-8");
    EXPECT_EQ(formatTestPageTimestamp(localTime(2005, 3, 7, 14, 5, 9), locale), "2005/03/07 14:05:09");
    EXPECT_EQ(formatTestPageTimestamp(localTime(2026, 11, 1, 9, 0, 7), locale), "2026/11/01 09:00:07");
}

TEST_F(LocaleTest, GermanWritesDotsBetweenDateParts) {
    USE_LOCALE_OR_SKIP("de_DE.UTF-8");
    EXPECT_EQ(formatTestPageTimestamp(localTime(2005, 3, 7, 14, 5, 9), locale), "2005.03.07 14:05:09");
}

TEST_F(LocaleTest, CLocaleWritesSlashesAndColons) {
    USE_LOCALE_OR_SKIP("C");
    EXPECT_EQ(formatTestPageTimestamp(localTime(2005, 3, 7, 14, 5, 9), locale), "2005/03/07 14:05:09");
}

TEST(TestPageTimestamp, FollowsAChangeOfTheProcessLocale) {
    const auto now = localTime(2026, 3, 7, 14, 5, 9);
    EXPECT_EQ(formatTestPageTimestamp(now), "2026/03/07 14:05:09");
    if (std::setlocale(LC_ALL, "zh_TW.UTF-8") == nullptr) {
        GTEST_SKIP() << "locale zh_TW.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    const std::string taiwan = formatTestPageTimestamp(now);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(taiwan, "0115/03/07 14:05:09");
    EXPECT_EQ(formatTestPageTimestamp(now), "2026/03/07 14:05:09");
}

// The text of the current locale is kept for the rest of its second: whatever the order of the
// calls, it must be what formatting afresh in that locale gives, also where the clock steps back
// or a second, a day and a year end between two requests.
TEST(TestPageTimestamp, KeptTextEqualsFreshTextAcrossSecondDayAndYearEnds) {
    using std::chrono::milliseconds;
    const auto lastSecondOfYear = localTime(2025, 12, 31, 23, 59, 59);
    const std::chrono::system_clock::time_point sequence[] = {
        lastSecondOfYear - milliseconds(1000),
        lastSecondOfYear - milliseconds(1),
        lastSecondOfYear,
        lastSecondOfYear + milliseconds(999),
        lastSecondOfYear + milliseconds(1000),  // midnight, 2026/01/01
        lastSecondOfYear + milliseconds(1001),
        lastSecondOfYear + milliseconds(500),  // the clock set back
        lastSecondOfYear + milliseconds(1000) + std::chrono::hours(24),
        lastSecondOfYear + milliseconds(1000),
        localTime(2026, 3, 7, 23, 59, 59) + milliseconds(999),
        localTime(2026, 3, 8, 0, 0, 0),
    };
    for (const char* name : {"C", "de_DE.UTF-8", "zh_TW.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) == nullptr) {
            continue;  // not installed here; the others still run
        }
        const locale_t fresh = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
        ASSERT_NE(fresh, static_cast<locale_t>(nullptr)) << name;
        for (const auto& at : sequence) {
            const auto ms = std::chrono::duration_cast<milliseconds>(at.time_since_epoch()).count();
            EXPECT_EQ(formatTestPageTimestamp(at), formatTestPageTimestamp(at, fresh))
                << name << " at " << ms << " ms";
        }
        freelocale(fresh);
    }
    std::setlocale(LC_ALL, "C");
}

// A thread that sets a locale of its own gets that locale's text, even in the second whose text
// it has just been given in the global locale.
TEST(TestPageTimestamp, FollowsTheThreadsOwnLocaleWithinOneSecond) {
    const auto now = localTime(2026, 3, 7, 14, 5, 9);
    EXPECT_EQ(formatTestPageTimestamp(now), "2026/03/07 14:05:09");
    const locale_t taiwan = newlocale(LC_ALL_MASK, "zh_TW.UTF-8", static_cast<locale_t>(nullptr));
    if (taiwan == static_cast<locale_t>(nullptr)) {
        GTEST_SKIP() << "locale zh_TW.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    const locale_t before = uselocale(taiwan);
    const std::string text = formatTestPageTimestamp(now);
    uselocale(before);
    freelocale(taiwan);
    EXPECT_EQ(text, "0115/03/07 14:05:09");
    EXPECT_EQ(formatTestPageTimestamp(now), "2026/03/07 14:05:09");
}

}  // namespace
}  // namespace roomcard
