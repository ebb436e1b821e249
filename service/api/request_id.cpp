#include "service/api/request_id.h"

#include <random>

#include "service/http/header_fields.h"

namespace roomcard {

bool isWellFormedToken(std::string_view text) {
    if (text.empty() || text.size() > 64) {
        return false;
    }
    // Plain ASCII ranges keep the result independent of locale; bytes above 0x7F match none of
    // them.
    for (const char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == ':' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::string requestIdFor(const HttpRequest& request) {
    if (const std::string* given = findHeader(request.headers, "X-Request-Id");
        given && isWellFormedToken(*given)) {
        return *given;
    }
    // Any thread: each has its own generator, seeded once from the system's random source.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    for (int half = 0; half < 2; ++half) {
        // One 64-bit draw fills 16 digits, lowest four bits first, so a draw ending in 0x2F begins
        // "f2".
        std::uint64_t bits = generator();
        for (int i = 0; i < 16; ++i, bits >>= 4) {
            id += digits[bits & 0xF];
        }
    }
    return id;
}

}  // namespace roomcard
