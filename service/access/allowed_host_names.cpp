/*
 * Turns a text of host names into a normalised list and answers exact lookups in it. Parsing
 * lower-cases each entry, strips one closing dot, then validates it and drops repeats, so a lookup
 * can compare plainly as long as the caller passes the host in that same form.
 */
#include "service/access/allowed_host_names.h"

#include <algorithm>
#include <stdexcept>

#include "service/access/list_entries.h"
#include "service/access/web_origins.h"
#include "service/http/ascii_case.h"

namespace roomcard {

AllowedHostNames AllowedHostNames::parse(std::string_view text) {
    AllowedHostNames list;
    for (const std::string_view entry : listEntries(text)) {
        std::string name = toLowerAscii(entry);
        // "desk.hotel.lan." names the same host as "desk.hotel.lan", and Host headers carry both.
        if (name.size() > 1 && name.ends_with('.')) {
            name.pop_back();
        }
        if (!isHost(name)) {
            // Quotes the entry as it was typed, not its normalised form; one bad entry gives up
            // the whole list.
            throw std::invalid_argument("\"" + std::string(entry) +
                                        "\" is not a host name (a name such as desk.hotel.lan or an "
                                        "address, without a port or scheme)");
        }
        // Compared after normalising, so "Desk.lan. desk.lan" keeps a single "desk.lan", at its
        // first place.
        if (!list.contains(name)) {
            list.names_.push_back(std::move(name));
        }
    }
    return list;
}

bool AllowedHostNames::contains(std::string_view host) const {
    return std::find(names_.begin(), names_.end(), host) != names_.end();
}

std::string AllowedHostNames::text() const {
    std::string out;
    for (const std::string& name : names_) {
        if (!out.empty()) {
            out += ' ';
        }
        out += name;
    }
    return out;
}

}  // namespace roomcard
