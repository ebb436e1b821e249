#include <langinfo.h>

#include <cstdlib>
#include <string_view>

#include "base/clerk_language.h"

namespace roomcard {

ClerkLanguage systemClerkLanguage() {
    // The order gettext reads them in; LANGUAGE is a list, whose first entry is the one wanted.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            const std::string_view text(value);
            return languageOfLocaleName(text.substr(0, text.find(':')));
        }
    }
    return ClerkLanguage::english;
}

TextEncoding terminalEncoding() {
    // main has set the locale from the environment, so the codeset is the terminal's.
    const std::string_view codeset(nl_langinfo(CODESET));
    const bool big5 = codeset.rfind("BIG5", 0) == 0 || codeset.rfind("big5", 0) == 0 || codeset == "CP950";
    return big5 ? TextEncoding::big5 : TextEncoding::utf8;
}

}  // namespace roomcard
