/*
 * Turns the raw values of a settings key into checked access settings and a journal period. A text
 * passes the type check in readText first, then the check or parser for its kind, and a damaged
 * one becomes a runtime_error naming the option that sets it again. The first failure ends the
 * read, so a caller gets complete settings or none. The window's variant catches that failure and
 * returns loopback-only settings with a message instead.
 */
#include "app/settings/access_settings_store.h"

#include <stdexcept>

#include "service/access/password_hash.h"

namespace roomcard {
namespace {

/// A text value; nullopt when missing. Throws when it is stored with another type.
std::optional<std::string> readText(SettingsKey& key, const char* name, const char* command) {
    auto value = key.read(name);
    if (!value) {
        return std::nullopt;
    }
    if (value->type != SettingsValue::Sz) {
        throw std::runtime_error(std::string("The stored value \"") + name +
                                 "\" is not a text; set it again with " + command + ".");
    }
    // Moves the text out of the local copy, which is why `value` is not const.
    return std::move(value->data);
}

}  // namespace

AccessSettings readAccessSettings(SettingsKey& key) {
    AccessSettings settings;
    if (auto listen = readText(key, kListenAddressValue, "--listen")) {
        // Checked before the move below, since the message still quotes the address.
        if (const auto problem = listenAddressProblem(*listen)) {
            throw std::runtime_error("The stored listen address \"" + *listen + "\" " + *problem +
                                     "; set it again with --listen.");
        }
        settings.listenAddress = std::move(*listen);
    }
    if (const auto allowed = readText(key, kAllowedClientsValue, "--allow")) {
        // Only invalid_argument is reworded to name the option; other exceptions pass through
        // unchanged. An empty stored text is parsed too, as only a missing value skips this block.
        try {
            settings.allowedClients = ClientAllowList::parse(*allowed);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(std::string("The stored allowed clients are damaged: ") + e.what() +
                                     "; set them again with --allow.");
        }
    }
    if (const auto origins = readText(key, kAllowedOriginsValue, "--allow-origin")) {
        try {
            settings.allowedOrigins = AllowedOrigins::parse(*origins);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(std::string("The stored allowed web origins are damaged: ") + e.what() +
                                     "; set them again with --allow-origin.");
        }
    }
    if (const auto hosts = readText(key, kAllowedHostsValue, "--allow-host")) {
        try {
            settings.allowedHosts = AllowedHostNames::parse(*hosts);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(std::string("The stored allowed host names are damaged: ") + e.what() +
                                     "; set them again with --allow-host.");
        }
    }
    settings.userName = readText(key, kUserNameValue, "--credentials").value_or("");
    settings.passwordHash = readText(key, kPasswordHashValue, "--credentials").value_or("");
    // The hash is checked only when there is a user name. A hash missing beside a name has become
    // an empty text and takes the same check.
    if (!settings.userName.empty() && !isPasswordHash(settings.passwordHash)) {
        throw std::runtime_error("The stored password of user \"" + settings.userName +
                                 "\" is damaged; set it again with --credentials.");
    }
    return settings;
}

int readJournalDays(SettingsKey& key) {
    const auto value = key.read(kJournalDaysValue);
    if (!value) {
        return kDefaultJournalDays;
    }
    const auto days = value->number();
    // `!days` must come before the comparisons, which dereference it. Both limits are accepted: 1
    // and 3650 pass, 0 and 3651 throw. The message spells the limits out, so it must change
    // together with the constants.
    if (value->type != SettingsValue::Dword || !days || *days < kMinJournalDays || *days > kMaxJournalDays) {
        throw std::runtime_error(
            "The stored value \"" + std::string(kJournalDaysValue) +
            "\" is not a number of days from 1 to 3650; set it again with --journal-days.");
    }
    return static_cast<int>(*days);
}

AccessSettings readAccessSettingsOrThisPcOnly(SettingsKey& key, std::string& problem) {
    problem.clear();
    try {
        return readAccessSettings(key);
    } catch (const std::exception& e) {
        problem = std::string("the access settings could not be read (") + e.what() +
                  "); the HTTP service listens on 127.0.0.1 only until they can";
        // A fresh object, so that values read before the failing one, such as a wider listen
        // address, are not carried over.
        AccessSettings thisPcOnly;
        thisPcOnly.listenAddress = "127.0.0.1";
        return thisPcOnly;
    }
}

}  // namespace roomcard
