#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roomcard {

/// An IPv4 address in dotted decimal form ("192.168.10.5"): four numbers from 0 to 255, no
/// leading zeros (which some parsers read as octal), nothing else. The address as a host-order
/// number, or nullopt.
std::optional<std::uint32_t> parseIpv4Address(std::string_view text);

/// Why `text` cannot be the local address the listener binds, as the end of a sentence that
/// names it ("is not an IPv4 address"); nullopt when it can be. No computer has a multicast or
/// the broadcast address as its own, so a listener could never start on one.
std::optional<std::string> listenAddressProblem(std::string_view text);

/// One entry of an allow-list: a network and the length of its prefix (32 for one address).
struct Ipv4Range {
    std::uint32_t network = 0;
    int prefixLength = 32;

    bool contains(std::uint32_t address) const;
    /// "192.168.10.0/24", or the bare address for a prefix of 32.
    std::string text() const;
};

/// The clients that may use the service: IPv4 addresses and CIDR ranges. Empty admits everyone.
///
/// Immutable once parsed, so any thread may ask it.
class ClientAllowList {
public:
    ClientAllowList() = default;

    /// Reads entries separated by blanks or commas ("127.0.0.1 192.168.10.0/24"); an empty text
    /// gives the empty list. Throws std::invalid_argument naming the first bad entry, for an
    /// entry that is not an address or a range, or a range with bits set after its prefix, and
    /// for a text of separators alone.
    static ClientAllowList parse(std::string_view text);

    bool empty() const { return ranges_.empty(); }
    /// True when every IPv4 address is allowed: the list is empty, or its ranges together leave
    /// no address out.
    bool admitsEveryAddress() const;
    /// True when the list is empty or holds the address; an address that is not dotted IPv4
    /// (an unknown peer) is never in a non-empty list.
    bool allows(std::string_view address) const;
    /// The entries in their order, separated by single blanks; parse() reads it back.
    std::string text() const;

private:
    std::vector<Ipv4Range> ranges_;
};

}  // namespace roomcard
