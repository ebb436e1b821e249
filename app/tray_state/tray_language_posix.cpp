/*
 * Picks the tray's language from the locale environment; the first variable with a value decides
 * alone, so LC_ALL=C gives English even beside LANG=zh_TW.UTF-8.
 */
#include <cstdlib>
#include <string_view>

#include "app/tray_state/tray_watch.h"

namespace roomcard {

TrayLanguage systemTrayLanguage() {
    // The variables in the order gettext reads them for messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, and the next one is asked.
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string_view locale(value);
        const bool chinese = locale.starts_with("zh_TW") || locale.starts_with("zh_HK") ||
                             locale.find("Hant") != std::string_view::npos;
        return chinese ? TrayLanguage::TraditionalChinese : TrayLanguage::English;
    }
    return TrayLanguage::English;
}

}  // namespace roomcard
