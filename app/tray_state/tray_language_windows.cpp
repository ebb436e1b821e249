#include "app/tray_state/tray_watch.h"

#include <windows.h>

namespace roomcard {

TrayLanguage systemTrayLanguage() {
    const LANGID ui = GetUserDefaultUILanguage();
    if (PRIMARYLANGID(ui) != LANG_CHINESE) {
        return TrayLanguage::English;
    }
    // Traditional script: Taiwan, Hong Kong, Macao and the neutral zh-Hant.
    switch (SUBLANGID(ui)) {
        case SUBLANG_CHINESE_TRADITIONAL:
        case SUBLANG_CHINESE_HONGKONG:
        case SUBLANG_CHINESE_MACAU:
            return TrayLanguage::TraditionalChinese;
        default:
            return ui == 0x7C04 ? TrayLanguage::TraditionalChinese : TrayLanguage::English;
    }
}

}  // namespace roomcard
