#include <langinfo.h>
#include <time.h>

#include <cstdio>

#include "service/routes/test_page_timestamp.h"

namespace roomcard {

namespace {

std::string formatIn(TimestampLocale locale, const char* picture, const std::tm& time) {
    char buffer[128];
    const std::size_t length = strftime_l(buffer, sizeof buffer, picture, &time, locale);
    return std::string(buffer, length);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The one-character separator between the first two numbers of `picture` rendered in the
/// locale, or `fallback` when what stands there is no single ASCII punctuation mark or blank
/// (as in formats that write 年, 月, 日 after the numbers).
char separatorOf(TimestampLocale locale, const char* picture, const std::tm& time, char fallback) {
    const std::string text = formatIn(locale, picture, time);
    std::size_t i = 0;
    while (i < text.size() && !isDigit(text[i])) {
        ++i;
    }
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    if (i + 1 >= text.size() || !isDigit(text[i + 1])) {
        return fallback;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    const bool asciiMark = (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                           (c >= 0x7B && c <= 0x7E);
    return asciiMark ? text[i] : fallback;
}

/// The year in the locale's era when it has eras (glibc's "%Ey", zero-padded to four digits as
/// the picture "yyyy" writes it), else the four-digit common year.
std::string yearText(TimestampLocale locale, const std::tm& time) {
    const char* eras = nl_langinfo_l(ERA, locale);
    if (eras != nullptr && *eras != '\0') {
        std::string year = formatIn(locale, "%Ey", time);
        if (year.size() < 4) {
            year.insert(0, 4 - year.size(), '0');
        }
        return year;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", time.tm_year + 1900);
    return buffer;
}

}  // namespace

std::string formatTestPageTimestamp(std::chrono::system_clock::time_point now, TimestampLocale locale) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm time{};
    localtime_r(&seconds, &time);
    const char dateSeparator = separatorOf(locale, nl_langinfo_l(D_FMT, locale), time, '/');
    const char timeSeparator = separatorOf(locale, nl_langinfo_l(T_FMT, locale), time, ':');
    char rest[64];
    std::snprintf(rest, sizeof rest, "%c%02d%c%02d %02d%c%02d%c%02d", dateSeparator, time.tm_mon + 1,
                  dateSeparator, time.tm_mday, time.tm_hour, timeSeparator, time.tm_min, timeSeparator,
                  time.tm_sec);
    return yearText(locale, time) + rest;
}

std::string formatTestPageTimestamp(std::chrono::system_clock::time_point now) {
    // The text changes once a second or with the locale's time category, yet a busy test page
    // asks many times a second: each thread keeps the text of its last second with the name of
    // the LC_TIME locale it was written in, and formats anew when either differs. The name is
    // read from the thread's current locale at each call, so a setlocale() made since the last
    // request still counts.
    struct LastText {
        std::time_t second = 0;
        std::string localeName;
        std::string text;
    };
    thread_local LastText last;
    const std::time_t second = std::chrono::system_clock::to_time_t(now);
    const char* localeName = nl_langinfo(_NL_LOCALE_NAME(LC_TIME));
    if (localeName == nullptr) {
        localeName = "";
    }
    if (!last.text.empty() && last.second == second && last.localeName == localeName) {
        return last.text;
    }
    // A copy of the thread's current locale (the global one unless the thread set its own).
    locale_t current = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    if (current == static_cast<locale_t>(nullptr)) {
        current = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    }
    std::string text = formatTestPageTimestamp(now, current);
    freelocale(current);
    last.second = second;
    last.localeName = localeName;
    last.text = text;
    return text;
}

}  // namespace roomcard
