#include <windows.h>

#include <cstdio>
#include <ctime>

#include "service/routes/test_page_timestamp.h"

namespace roomcard {

namespace {

/// The first character of a locale text such as LOCALE_SDATE, or `fallback`.
char localeCharacter(LCID locale, LCTYPE type, char fallback) {
    char buffer[8] = {};
    return GetLocaleInfoA(locale, type, buffer, sizeof buffer) > 1 ? buffer[0] : fallback;
}

/// The year as the date formatter writes "yyyy" in the locale's alternate calendar; empty when it fails.
std::string alternateYear(LCID locale, const SYSTEMTIME& date) {
    char buffer[32] = {};
    const int length = GetDateFormatA(locale, DATE_USE_ALT_CALENDAR, &date, "yyyy", buffer, sizeof buffer);
    return length > 1 ? std::string(buffer, static_cast<std::size_t>(length - 1)) : std::string();
}

std::string format(std::chrono::system_clock::time_point now, LCID separatorLocale, LCID yearLocale) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm time{};
    localtime_s(&time, &seconds);
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(time.tm_year + 1900);
    date.wMonth = static_cast<WORD>(time.tm_mon + 1);
    date.wDay = static_cast<WORD>(time.tm_mday);
    date.wDayOfWeek = static_cast<WORD>(time.tm_wday);
    date.wHour = static_cast<WORD>(time.tm_hour);
    date.wMinute = static_cast<WORD>(time.tm_min);
    date.wSecond = static_cast<WORD>(time.tm_sec);
    const char dateSeparator = localeCharacter(separatorLocale, LOCALE_SDATE, '/');
    const char timeSeparator = localeCharacter(separatorLocale, LOCALE_STIME, ':');
    char rest[64];
    std::snprintf(rest, sizeof rest, "%c%02d%c%02d %02d%c%02d%c%02d", dateSeparator, time.tm_mon + 1,
                  dateSeparator, time.tm_mday, time.tm_hour, timeSeparator, time.tm_min, timeSeparator,
                  time.tm_sec);
    return alternateYear(yearLocale, date) + rest;
}

}  // namespace

std::string formatTestPageTimestamp(std::chrono::system_clock::time_point now, TimestampLocale locale) {
    return format(now, locale, locale);
}

std::string formatTestPageTimestamp(std::chrono::system_clock::time_point now) {
    // The separators are the user's regional settings, read at each call; the year is formatted
    // for the calling thread's locale.
    return format(now, LOCALE_USER_DEFAULT, GetThreadLocale());
}

}  // namespace roomcard
