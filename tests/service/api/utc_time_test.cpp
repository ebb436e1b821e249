/*
 * Checks the conversion between time points and RFC 3339 text. Writing gives UTC with three
 * decimals and a Z, while reading also takes offsets, lower-case letters and other fractions.
 * Results are compared as time points, so two spellings of one moment count as equal.
 */
#include "service/api/utc_time.h"

#include <gtest/gtest.h>

namespace roomcard {
namespace {

using namespace std::chrono;

TEST(UtcTime, FormatsWithMillisecondsAndZ) {
    const auto time = sys_days{year{2026} / 12 / 16} + hours{3} + minutes{12} + seconds{7} + milliseconds{45};
    EXPECT_EQ(formatUtcTime(time), "2026-12-16T03:12:07.045Z");
    EXPECT_EQ(formatUtcTime(sys_days{year{1999} / 1 / 1}), "1999-01-01T00:00:00.000Z");
}

TEST(UtcTime, ReadsWhatItWritesAndOffsets) {
    const auto base = sys_days{year{2026} / 12 / 16} + hours{3} + minutes{12};
    struct Case {
        const char* text;
        system_clock::time_point expected;
    };
    // 11:12 at +08:00 and 22:12 the day before at -05:00 are both 03:12 UTC. Second 60, the leap
    // second form, runs on into the next minute, and .5 means 500 milliseconds.
    const Case cases[] = {
        {"2026-12-16T03:12:00Z", base},
        {"2026-12-16T03:12:00.000Z", base},
        {"2026-12-16t03:12:00.5z", base + milliseconds{500}},
        {"2026-12-16T11:12:00+08:00", base},
        {"2026-12-15T22:12:00-05:00", base},
        {"2026-12-16T03:11:60Z", base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseUtcTime(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
    // 7 ms is written as .007, so a reader that dropped the leading zeros would return another
    // time.
    EXPECT_EQ(parseUtcTime(formatUtcTime(base + milliseconds{7})), base + milliseconds{7});
    // Beyond the clock's range a time reads as the latest or earliest it can hold, never wraps.
    EXPECT_EQ(parseUtcTime("2999-01-01T00:00:00Z"), system_clock::time_point::max());
    EXPECT_EQ(parseUtcTime("1000-01-01T00:00:00Z"), system_clock::time_point::min());
}

TEST(UtcTime, RefusesWhatIsNoRfc3339Time) {
    // 30 February and hour 24 have the right shape but name no valid time, so checking the pattern
    // alone is not enough. The last text uses full-width digits.
    for (const char* text :
         {"", "2026-12-16", "2026-12-16T03:12:00", "2026-12-16 03:12:00Z", "2026-02-30T00:00:00Z",
          "2026-12-16T24:00:00Z", "2026-12-16T03:12:00.Z", "2026-12-16T03:12:00+0800",
          "2026-12-16T03:12:00Zjunk", "26-12-16T03:12:00Z", "１０２６-12-16T03:12:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseUtcTime(text).has_value());
    }
}

}  // namespace
}  // namespace roomcard
