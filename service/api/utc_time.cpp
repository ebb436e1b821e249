/*
 * Converts between system clock times and RFC 3339 text. Parsing moves one shared position through
 * the text: each helper advances it only on success, and the first mismatch ends the parse with
 * nothing. The fields are then checked for range, shifted to UTC and clamped to what the clock can
 * hold.
 */
#include "service/api/utc_time.h"

#include <cstdio>

namespace roomcard {

namespace {

/// Reads exactly `width` digits at `at`; advances `at`.
std::optional<int> readDigits(std::string_view text, std::size_t& at, std::size_t width) {
    // Checked before the loop so that indexing stays inside the text; `at` stays put on any
    // failure.
    if (text.size() < at + width) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    at += width;
    return value;
}

bool readChar(std::string_view text, std::size_t& at, char expected) {
    if (at < text.size() && text[at] == expected) {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

std::string formatUtcTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounds down, not towards zero, so times before 1970 work: one nanosecond before the epoch
    // prints as 1969-12-31T23:59:59.999Z, and the time of day is never negative.
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::optional<std::chrono::system_clock::time_point> parseUtcTime(std::string_view text) {
    using namespace std::chrono;
    std::size_t at = 0;
    const auto y = readDigits(text, at, 4);
    if (!y || !readChar(text, at, '-'))
        return std::nullopt;
    const auto mo = readDigits(text, at, 2);
    if (!mo || !readChar(text, at, '-'))
        return std::nullopt;
    const auto d = readDigits(text, at, 2);
    if (!d || !(readChar(text, at, 'T') || readChar(text, at, 't')))
        return std::nullopt;
    const auto h = readDigits(text, at, 2);
    if (!h || !readChar(text, at, ':'))
        return std::nullopt;
    const auto mi = readDigits(text, at, 2);
    if (!mi || !readChar(text, at, ':'))
        return std::nullopt;
    const auto s = readDigits(text, at, 2);
    if (!s)
        return std::nullopt;
    // Impossible dates such as 2026-02-30 can be built here; ok() below rejects them.
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // 60 is a leap second, which the system clock does not count: it reads as the next second.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    nanoseconds fraction{0};
    if (readChar(text, at, '.')) {
        const std::size_t first = at;
        // The first digit counts tenths of a second in nanoseconds, so ".25" adds 200000000 and
        // 50000000. After nine digits the scale reaches 0, and further digits are read but add
        // nothing.
        long long scale = 100000000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += nanoseconds((text[at] - '0') * scale);
            scale /= 10;
            ++at;
        }
        // A point needs at least one digit after it.
        if (at == first)
            return std::nullopt;
    }
    minutes offset{0};
    if (!(readChar(text, at, 'Z') || readChar(text, at, 'z'))) {
        const bool ahead = readChar(text, at, '+');
        if (!ahead && !readChar(text, at, '-'))
            return std::nullopt;
        const auto oh = readDigits(text, at, 2);
        if (!oh || !readChar(text, at, ':'))
            return std::nullopt;
        const auto om = readDigits(text, at, 2);
        if (!om || *oh > 23 || *om > 59)
            return std::nullopt;
        // Hours and minutes share the sign: "-03:30" is minus 210 minutes. It is subtracted below,
        // so 11:12 at "+08:00" becomes 03:12 UTC.
        offset = (ahead ? 1 : -1) * (hours{*oh} + minutes{*om});
    }
    if (at != text.size())
        return std::nullopt;
    // Counted in seconds first: the system clock's nanoseconds end in 2262, and a time beyond
    // that must read as late, not wrap round to 1677.
    const sys_seconds whole = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} - offset;
    const auto latest = floor<seconds>(system_clock::time_point::max());
    const auto earliest = ceil<seconds>(system_clock::time_point::min());
    // Equality is clamped too, because adding the fraction to the last whole second could pass the
    // clock's maximum.
    if (whole >= latest) {
        return system_clock::time_point::max();
    }
    if (whole <= earliest) {
        return system_clock::time_point::min();
    }
    return time_point_cast<system_clock::duration>(whole) + duration_cast<system_clock::duration>(fraction);
}

}  // namespace roomcard
