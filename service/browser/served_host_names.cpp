#include "service/browser/served_host_names.h"

#include <algorithm>

#include "service/access/client_allow_list.h"
#include "service/http/ascii_case.h"

namespace roomcard {
namespace {

bool sameName(std::string_view host, std::string_view own) {
    if (own.ends_with('.')) {
        own.remove_suffix(1);
    }
    return !own.empty() && equalsIgnoringAsciiCase(host, own);
}

}  // namespace

std::string hostWithoutPort(std::string_view host) {
    if (host.starts_with('[')) {
        const std::size_t end = host.find(']');
        if (end == std::string_view::npos) {
            return {};
        }
        const std::string_view after = host.substr(end + 1);
        if (!after.empty() && after.front() != ':') {
            return {};
        }
        return toLowerAscii(host.substr(0, end + 1));
    }
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        if (host.find(':', colon + 1) != std::string_view::npos) {
            return {};
        }
        host = host.substr(0, colon);
    }
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    return toLowerAscii(host);
}

ServedHostNames::ServedHostNames(AllowedOrigins origins, AllowedHostNames hosts,
                                 std::function<LocalMachineNames()> localNames)
    : origins_(std::move(origins)), hosts_(std::move(hosts)), localNames_(std::move(localNames)) {}

bool ServedHostNames::decide(std::string_view hostHeader, bool browser) const {
    const std::string host = hostWithoutPort(hostHeader);
    if (host.empty()) {
        return false;
    }
    // Browsers resolve these themselves, to this computer; no DNS answer can move them.
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    if (origins_.containsHost(host) || hosts_.contains(host)) {
        return true;
    }
    // No DNS answer stands behind an address: a client that names one reached it directly.
    const auto address = parseIpv4Address(host);
    if (host.starts_with('[') || address) {
        if (!browser) {
            return true;
        }
        if (!address) {
            return false;
        }
        if ((*address >> 24) == 127) {
            return true;
        }
    }
    const LocalMachineNames names = localNames_();
    if (address) {
        return std::find(names.addresses.begin(), names.addresses.end(), *address) != names.addresses.end();
    }
    return sameName(host, names.hostName) || sameName(host, names.fullName);
}

}  // namespace roomcard
