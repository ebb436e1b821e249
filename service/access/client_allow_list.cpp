#include "service/access/client_allow_list.h"

#include <algorithm>
#include <stdexcept>

namespace roomcard {
namespace {

/// A decimal number without sign or leading zero, up to `largest`.
std::optional<std::uint32_t> parseDecimal(std::string_view text, std::uint32_t largest) {
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (number > largest) {
        return std::nullopt;
    }
    return number;
}

std::uint32_t prefixMask(int prefixLength) {
    return prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - prefixLength);
}

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

Ipv4Range parseEntry(std::string_view entry) {
    const std::size_t slash = entry.find('/');
    const auto address = parseIpv4Address(entry.substr(0, slash));
    std::optional<std::uint32_t> prefix = 32;
    if (slash != std::string_view::npos) {
        prefix = parseDecimal(entry.substr(slash + 1), 32);
    }
    if (!address || !prefix) {
        throw std::invalid_argument("\"" + std::string(entry) +
                                    "\" is not an IPv4 address or range (such as 192.168.10.5 or "
                                    "192.168.10.0/24)");
    }
    const Ipv4Range range{*address & prefixMask(static_cast<int>(*prefix)), static_cast<int>(*prefix)};
    // A range written with host bits is most likely a typing slip; guessing which part was
    // meant could open the service to more clients than intended.
    if (range.network != *address) {
        throw std::invalid_argument("\"" + std::string(entry) +
                                    "\" has bits set after its prefix; did you mean " + range.text() + "?");
    }
    return range;
}

}  // namespace

std::optional<std::uint32_t> parseIpv4Address(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        if ((part < 3) == (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto number = parseDecimal(text.substr(0, dot), 255);
        if (!number) {
            return std::nullopt;
        }
        address = address << 8 | *number;
        text = part < 3 ? text.substr(dot + 1) : std::string_view();
    }
    return address;
}

std::optional<std::string> listenAddressProblem(std::string_view text) {
    const auto address = parseIpv4Address(text);
    if (!address) {
        return "is not an IPv4 address";
    }
    if ((*address >> 28) == 0xE) {
        return "is a multicast address, not one of this computer's own";
    }
    if (*address == 0xFFFFFFFF) {
        return "is the broadcast address, not one of this computer's own";
    }
    return std::nullopt;
}

bool Ipv4Range::contains(std::uint32_t address) const {
    return (address & prefixMask(prefixLength)) == network;
}

std::string Ipv4Range::text() const {
    return prefixLength == 32 ? dotted(network) : dotted(network) + "/" + std::to_string(prefixLength);
}

ClientAllowList ClientAllowList::parse(std::string_view text) {
    ClientAllowList list;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" ,\t", at)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(" ,\t", at), text.size());
        list.ranges_.push_back(parseEntry(text.substr(at, end - at)));
        at = end;
    }
    // Separators alone are more likely a list whose entries went missing (an empty variable in
    // a script, say) than a wish to let every computer in; only the empty text says that.
    if (list.ranges_.empty() && !text.empty()) {
        throw std::invalid_argument("\"" + std::string(text) +
                                    "\" holds no address or range (an empty text clears the list)");
    }
    return list;
}

bool ClientAllowList::admitsEveryAddress() const {
    // Ranges that together leave no address out ("0.0.0.0/1 128.0.0.0/1") open the service as
    // wide as "0.0.0.0/0" does. Walked in order of their first address, as 64-bit numbers so the
    // end of the last range does not wrap.
    std::vector<Ipv4Range> sorted = ranges_;
    std::sort(sorted.begin(), sorted.end(),
              [](const Ipv4Range& a, const Ipv4Range& b) { return a.network < b.network; });
    std::uint64_t firstNotCovered = 0;
    for (const Ipv4Range& range : sorted) {
        if (range.network > firstNotCovered) {
            return false;
        }
        const std::uint64_t end =
            std::uint64_t{range.network} + (std::uint64_t{1} << (32 - range.prefixLength));
        firstNotCovered = std::max(firstNotCovered, end);
    }
    return firstNotCovered == std::uint64_t{1} << 32 || ranges_.empty();
}

bool ClientAllowList::allows(std::string_view address) const {
    if (ranges_.empty()) {
        return true;
    }
    const auto number = parseIpv4Address(address);
    if (!number) {
        return false;
    }
    for (const Ipv4Range& range : ranges_) {
        if (range.contains(*number)) {
            return true;
        }
    }
    return false;
}

std::string ClientAllowList::text() const {
    std::string out;
    for (const Ipv4Range& range : ranges_) {
        if (!out.empty()) {
            out += ' ';
        }
        out += range.text();
    }
    return out;
}

}  // namespace roomcard
