#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/clerk_texts.h"

namespace roomcard {

/// The language of the clerk's texts for this run. Set on the main thread while the program
/// starts, before the window, the port or the listener have a thread; any thread reads it.
ClerkLanguage clerkLanguage();
void setClerkLanguage(ClerkLanguage language);

/// The language a locale or UI language name stands for: Chinese for Taiwan, Hong Kong and the
/// traditional script ("zh-TW", "zh_HK.UTF-8", "zh-Hant", "zh_TW.Big5"), English for any other.
ClerkLanguage languageOfLocaleName(std::string_view name);

/// The language of the system's user interface (platform file).
ClerkLanguage systemClerkLanguage();

/// The encoding standard error is read in (platform file): Big5 under a Big5 locale or a
/// console of code page 950, UTF-8 otherwise.
TextEncoding terminalEncoding();

/// Text `id` in this run's language, as the window and the activity log show it (Big5).
std::string windowText(ClerkTextId id, std::initializer_list<std::string_view> values = {});
/// Text `id` in this run's language, as standard error takes it.
std::string terminalText(ClerkTextId id, std::initializer_list<std::string_view> values = {});

}  // namespace roomcard
