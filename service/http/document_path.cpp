#include "service/http/document_path.h"

#include <algorithm>

#include "service/http/url_decoding.h"

namespace roomcard {

namespace {

/// Lead bytes of a Big5 double-byte character; the byte after one is its second half.
bool isBig5LeadByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

std::string backslashesToSlashes(std::string_view path) {
    std::string result(path);
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (isBig5LeadByte(result[i])) {
            // The second byte of a Big5 character may be 0x5C, which is no backslash there.
            ++i;
        } else if (result[i] == '\\') {
            result[i] = '/';
        }
    }
    return result;
}

std::string_view beforeHash(std::string_view text) {
    return text.substr(0, text.find('#'));
}

}  // namespace

std::string_view targetPassword(std::string_view path) {
    // Backslashes become slashes one for one, so offsets in the copy are offsets in `path`.
    const std::string slashed = backslashesToSlashes(path);
    const std::size_t schemeEnd = slashed.find("://");
    if (schemeEnd == std::string::npos) {
        return {};
    }
    const std::size_t authorityStart = schemeEnd + 3;
    const std::size_t authorityEnd = std::min(slashed.find('/', authorityStart), slashed.size());
    const std::size_t at = slashed.rfind('@', authorityEnd);
    if (at == std::string::npos || at < authorityStart) {
        return {};
    }
    const std::size_t colon = slashed.find(':', authorityStart);
    if (colon == std::string::npos || colon > at) {
        return {};
    }
    return path.substr(colon + 1, at - colon - 1);
}

DocumentPath deriveDocument(std::string_view rawPath) {
    if (rawPath == "*") {
        return {"*", ""};
    }
    DocumentPath result;
    std::string path = backslashesToSlashes(rawPath);

    const std::size_t schemeEnd = path.find("://");
    if (schemeEnd != std::string::npos) {
        const std::size_t authorityStart = schemeEnd + 3;
        const std::size_t authorityEnd = path.find('/', authorityStart);
        result.hostInTarget =
            path.substr(authorityStart, authorityEnd == std::string::npos ? std::string::npos
                                                                          : authorityEnd - authorityStart);
        std::string rest = authorityEnd == std::string::npos ? "" : path.substr(authorityEnd + 1);
        const std::size_t lastSlash = rest.rfind('/');
        const std::size_t lastSegment = lastSlash == std::string::npos ? 0 : lastSlash + 1;
        const std::size_t hash = rest.find('#', lastSegment);
        if (hash != std::string::npos) {
            rest.erase(hash);
        }
        path = "/" + rest;
    }

    const std::size_t equals = path.find('=');
    if (equals == std::string::npos) {
        result.document = percentDecode(path);
    } else {
        const std::string_view view(path);
        result.document = percentDecode(view.substr(0, equals));
        result.document += beforeHash(view.substr(equals));
    }
    return result;
}

}  // namespace roomcard
