#pragma once

#include <array>
#include <string_view>

namespace roomcard {

// Every name the main window's settings key holds, spelled as earlier versions of the program
// wrote them: settings written by any version are found by any other, so none of these may change,
// whatever the code around them is called.

/// The key itself: the file Form1.ini, the registry key HKEY_CURRENT_USER\Form1.
inline constexpr const char* kFormKeyName = "Form1";

/// The window's placement and the version of the stored values.
inline constexpr const char* kFormVersionValue = "FormVersion";
inline constexpr const char* kShowCmdValue = "ShowCmd";
inline constexpr const char* kFlagsValue = "Flags";
inline constexpr const char* kPixelsPerInchValue = "PixelsPerInch";
/// Followed by the screen's size, "(1920x1080)", and once more without it.
inline constexpr const char* kMinMaxPosValue = "MinMaxPos";
inline constexpr const char* kNormPosValue = "NormPos";

/// The six stored properties of the window.
inline constexpr std::string_view kCardTypeValue = "edCardType_Text";
inline constexpr std::string_view kHiddenAreaCodeValue = "edAreaCode1_Text";
inline constexpr std::string_view kCustomerNumberValue = "edCustNo_Text";
inline constexpr std::string_view kPortChoiceValue = "rgPort_ItemIndex";
inline constexpr std::string_view kComNumberValue = "aPort_ComNumber";
inline constexpr std::string_view kAreaCodeValue = "edAreaCode_Text";
/// The order in which they are restored and saved: a later one wins over an earlier one that
/// sets the same thing (the port choice sets the port number, the stored number then wins).
inline constexpr std::array<std::string_view, 6> kStoredPropertyValues = {
    kCardTypeValue,   kHiddenAreaCodeValue, kCustomerNumberValue,
    kPortChoiceValue, kComNumberValue,      kAreaCodeValue};

/// Who may use the HTTP service, named like the window's stored properties.
inline constexpr const char* kListenAddressValue = "IdHTTPServer1_ListenAddress";
inline constexpr const char* kAllowedClientsValue = "IdHTTPServer1_AllowedClients";
inline constexpr const char* kUserNameValue = "IdHTTPServer1_UserName";
inline constexpr const char* kPasswordHashValue = "IdHTTPServer1_PasswordHash";
inline constexpr const char* kAllowedOriginsValue = "IdHTTPServer1_AllowedOrigins";
inline constexpr const char* kAllowedHostsValue = "IdHTTPServer1_AllowedHosts";
/// How many days the card journal keeps its records; written by --journal-days alone, never by
/// the end of a run.
inline constexpr const char* kJournalDaysValue = "JournalDays";
/// The language of the clerk's texts ("zh-TW", "en" or "auto"); written by --language alone.
inline constexpr const char* kLanguageValue = "Language";

}  // namespace roomcard
