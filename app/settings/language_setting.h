#pragma once

#include <optional>
#include <string_view>

#include "app/settings/settings_key.h"
#include "base/clerk_texts.h"

namespace roomcard {

/// The language a desk asks for: one of the two, or the system's UI language.
enum class LanguageChoice { automatic, english, chinese };

/// The choice `name` stands for: "zh-TW", "en" or "auto"; nothing for any other name.
std::optional<LanguageChoice> languageChoiceNamed(std::string_view name);
/// The name a choice is stored and given under.
std::string_view languageChoiceName(LanguageChoice choice);

/// The stored choice; automatic when none is stored, or when what is stored is none of the
/// names (the texts are a clerk's help, never a reason to keep the bridge from starting).
LanguageChoice readLanguageChoice(SettingsKey& key);
void writeLanguageChoice(SettingsKey& key, LanguageChoice choice);

/// The language of a run with `choice`: automatic follows the system's UI language.
ClerkLanguage languageOfChoice(LanguageChoice choice);

}  // namespace roomcard
