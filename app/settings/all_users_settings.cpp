#include "app/settings/all_users_settings.h"

#include <array>
#include <exception>
#include <string>
#include <string_view>

#include "app/settings/form_storage.h"
#include "app/settings/settings_names.h"

namespace roomcard {

namespace {

/// What an install may set for every user. The port choice goes with the number so that a port
/// of the first sixteen shows as its radio button.
constexpr std::array<std::string_view, 5> kAllUsersValues = {
    kPortChoiceValue, kComNumberValue, kListenAddressValue, kAllowedClientsValue, kAllowedOriginsValue};

}  // namespace

void takeAllUsersSettings(SettingsKey& allUsers, SettingsKey& user) {
    bool wrote = false;
    for (const std::string_view name : kAllUsersValues) {
        const std::string valueName(name);
        const auto given = allUsers.read(valueName);
        if (given && !user.read(valueName)) {
            user.write(valueName, *given);
            wrote = true;
        }
    }
    if (wrote) {
        user.commit();
    }
}

std::unique_ptr<SettingsKey> userSettingsKey() {
    auto user = bridgeSettingsKey();
    if (const auto allUsers = allUsersSettingsKey()) {
        takeAllUsersSettings(*allUsers, *user);
    }
    return user;
}

}  // namespace roomcard
