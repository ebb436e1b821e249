#include "app/settings/language_setting.h"

#include <string>

#include "app/settings/settings_names.h"
#include "base/clerk_language.h"

namespace roomcard {

std::optional<LanguageChoice> languageChoiceNamed(std::string_view name) {
    for (const LanguageChoice choice :
         {LanguageChoice::automatic, LanguageChoice::english, LanguageChoice::chinese}) {
        if (name == languageChoiceName(choice)) {
            return choice;
        }
    }
    return std::nullopt;
}

std::string_view languageChoiceName(LanguageChoice choice) {
    switch (choice) {
        case LanguageChoice::english:
            return "en";
        case LanguageChoice::chinese:
            return "zh-TW";
        case LanguageChoice::automatic:
            break;
    }
    return "auto";
}

LanguageChoice readLanguageChoice(SettingsKey& key) {
    try {
        const auto value = key.read(kLanguageValue);
        if (!value || value->type != SettingsValue::Sz) {
            return LanguageChoice::automatic;
        }
        return languageChoiceNamed(value->data).value_or(LanguageChoice::automatic);
    } catch (const std::exception&) {
        return LanguageChoice::automatic;
    }
}

void writeLanguageChoice(SettingsKey& key, LanguageChoice choice) {
    key.write(kLanguageValue, SettingsValue::sz(languageChoiceName(choice)));
}

ClerkLanguage languageOfChoice(LanguageChoice choice) {
    switch (choice) {
        case LanguageChoice::english:
            return ClerkLanguage::english;
        case LanguageChoice::chinese:
            return ClerkLanguage::chinese;
        case LanguageChoice::automatic:
            break;
    }
    return systemClerkLanguage();
}

}  // namespace roomcard
