/*
 * Keeps the language of the clerk's texts for the run and produces those texts in it. A locale
 * name is first brought to one plain spelling and then matched by its leading parts. The two text
 * functions read the language anew at each call and differ in the encoding they ask for, so a
 * language set later affects later texts, not strings already made.
 */
#include "base/clerk_language.h"

#include <atomic>

namespace roomcard {
namespace {

// English until setClerkLanguage is called. Relaxed access is enough, because no other data is
// published through this value.
std::atomic<ClerkLanguage> runLanguage{ClerkLanguage::english};

char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The name cut at its encoding or modifier ("zh_TW.UTF-8@x" -> "zh-tw"), lower case, with '-'
/// between its parts.
std::string plainTag(std::string_view name) {
    std::string tag;
    for (const char c : name) {
        if (c == '.' || c == '@') {
            break;
        }
        tag.push_back(c == '_' ? '-' : lowered(c));
    }
    return tag;
}

}  // namespace

ClerkLanguage clerkLanguage() {
    return runLanguage.load(std::memory_order_relaxed);
}

void setClerkLanguage(ClerkLanguage language) {
    runLanguage.store(language, std::memory_order_relaxed);
}

ClerkLanguage languageOfLocaleName(std::string_view name) {
    const std::string tag = plainTag(name);
    // Tests the start of the tag. A bare "zh" has no hyphen after it and so counts as English.
    if (tag.rfind("zh-", 0) != 0) {
        return ClerkLanguage::english;
    }
    // "zh-hant", "zh-hant-tw", "zh-tw", "zh-hk"; not "zh-hans-hk" (simplified script in Hong Kong).
    std::string_view rest = std::string_view(tag).substr(3);
    // The script is looked at before the region, so "zh-hans-hk" is settled as English before "hk"
    // could count.
    if (rest.rfind("hant", 0) == 0) {
        return ClerkLanguage::chinese;
    }
    if (rest.rfind("hans", 0) == 0) {
        return ClerkLanguage::english;
    }
    // The whole rest must match: "zh_TW.Big5" becomes "zh-tw" and leaves "tw", which is Chinese,
    // but "zh-tw-x" is English.
    return rest == "tw" || rest == "hk" ? ClerkLanguage::chinese : ClerkLanguage::english;
}

std::string windowText(ClerkTextId id, std::initializer_list<std::string_view> values) {
    return clerkText(id, clerkLanguage(), TextEncoding::big5, values);
}

std::string terminalText(ClerkTextId id, std::initializer_list<std::string_view> values) {
    return clerkText(id, clerkLanguage(), terminalEncoding(), values);
}

}  // namespace roomcard
