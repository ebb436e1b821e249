#include <windows.h>

#include <string>

#include "base/clerk_language.h"

namespace roomcard {
namespace {

/// A locale name as Windows gives it (UTF-16), as plain ASCII; its tags are ASCII.
std::string asciiName(const wchar_t* name) {
    std::string text;
    for (; *name != L'\0'; ++name) {
        text.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
    }
    return text;
}

}  // namespace

ClerkLanguage systemClerkLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID ui = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(ui, name, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
        return languageOfLocaleName(asciiName(name));
    }
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) {
        return languageOfLocaleName(asciiName(name));
    }
    return ClerkLanguage::english;
}

TextEncoding terminalEncoding() {
    // A console set to UTF-8 takes it; any other takes the core's Big5, code page 950 being
    // the one a Chinese desk's console has.
    return GetConsoleOutputCP() == CP_UTF8 ? TextEncoding::utf8 : TextEncoding::big5;
}

}  // namespace roomcard
