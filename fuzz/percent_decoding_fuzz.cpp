// Percent decoding, parameter texts and the Document of a request path, fed any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.h"
#include "service/http/document_path.h"
#include "service/http/url_decoding.h"

using namespace roomcard;
using roomcard::fuzz::require;

namespace {

/// Where the pieces of `text` begin that decoding takes one at a time: a single character, or a
/// "%" with the (up to) two characters it takes.
std::vector<std::size_t> pieceStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (at < text.size()) {
        starts.push_back(at);
        at += text[at] == '%' ? 1 + std::min<std::size_t>(2, text.size() - at - 1) : 1;
    }
    return starts;
}

void checkPercentDecode(std::string_view text) {
    const std::string decoded = percentDecode(text);
    require(decoded.size() <= text.size(), "decoding never lengthens a text");
    if (text.find('%') == std::string_view::npos) {
        require(decoded == text, "a text without \"%\" decodes to itself");
    }
    if (text.find('\0') == std::string_view::npos) {
        require(decoded.find('\0') == std::string::npos, "no escape yields a zero byte");
    }
    // Decoding goes from left to right, piece by piece: cut between two pieces, the halves
    // decode to the halves of the result. A handful of cuts spread over the text is enough.
    const std::vector<std::size_t> starts = pieceStarts(text);
    const std::size_t stride = starts.size() / 8 + 1;
    for (std::size_t i = 0; i < starts.size(); i += stride) {
        const std::size_t cut = starts[i];
        require(percentDecode(text.substr(0, cut)) + percentDecode(text.substr(cut)) == decoded,
                "decoding a text cut between its pieces gives the same bytes");
    }
}

/// Every byte written as "%" and two hexadecimal digits, upper or lower case as the byte's
/// neighbour says; zero bytes left out, as they cannot be written.
std::string escapeEvery(std::string_view bytes) {
    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "0123456789abcdef";
    std::string escaped;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0) {
            continue;
        }
        const char* digits = (i + 1 < bytes.size() && (bytes[i + 1] & 1) != 0) ? lower : upper;
        escaped += '%';
        escaped += digits[byte >> 4];
        escaped += digits[byte & 0x0F];
    }
    return escaped;
}

std::string withoutZeroBytes(std::string_view bytes) {
    std::string result;
    for (char c : bytes) {
        if (c != '\0') {
            result += c;
        }
    }
    return result;
}

void checkParamText(std::string_view text) {
    const std::vector<std::string> items = decodeParamText(text);
    if (text.empty()) {
        require(items.empty(), "an empty text gives no items");
        return;
    }
    std::size_t ampersands = 0;
    for (char c : text) {
        ampersands += c == '&' ? 1 : 0;
    }
    require(items.size() == ampersands + 1, "one item per piece between \"&\"");
    const std::size_t first = text.find('&');
    if (first != std::string_view::npos && first > 0 && first + 1 < text.size()) {
        std::vector<std::string> joined = decodeParamText(text.substr(0, first));
        const std::vector<std::string> rest = decodeParamText(text.substr(first + 1));
        joined.insert(joined.end(), rest.begin(), rest.end());
        require(joined == items, "items decode independently of each other");
    }
}

bool hasBig5LeadByte(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x81) {
            return true;
        }
    }
    return false;
}

void checkDocument(std::string_view path) {
    const DocumentPath derived = deriveDocument(path);
    // Backslashes count as slashes, so "http:\\\\host" is absolute too; without a colon nothing is.
    const bool absolute = path.find(':') != std::string_view::npos;
    if (!absolute) {
        require(derived.hostInTarget.empty(), "only an absolute target names a host");
    }
    if (!absolute && path != "*" && path.find_first_of("=\\") == std::string_view::npos) {
        require(derived.document == percentDecode(path), "a plain path is percent-decoded whole");
    }
    if (!hasBig5LeadByte(path)) {
        std::string slashed(path);
        for (char& c : slashed) {
            c = c == '\\' ? '/' : c;
        }
        if (slashed != "*") {
            require(deriveDocument(slashed).document == derived.document, "a backslash counts as a slash");
        }
    }
    // The same path behind a scheme and an authority gives the same Document.
    if (!absolute && !path.empty() && path[0] == '/' && path.find('#') == std::string_view::npos &&
        path.find('\\') == std::string_view::npos) {
        const DocumentPath full = deriveDocument("http://192.0.2.1:4444" + std::string(path));
        require(full.document == derived.document, "an absolute target is cut to its path");
        require(full.hostInTarget == "192.0.2.1:4444", "an absolute target names its host");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkPercentDecode(text);
    require(percentDecode(escapeEvery(text)) == withoutZeroBytes(text), "every escaped byte comes back");
    checkParamText(text);
    checkDocument(text);
    return 0;
}
