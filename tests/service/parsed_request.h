#pragma once

#include <string>
#include <string_view>

#include "service/http/request_parser.h"

namespace roomcard::test {

/// What parsing a whole input gave: the status, why it dropped, and the request.
struct ParsedRequest {
    ParseStatus status = ParseStatus::NeedMore;
    DropReason reason = DropReason::None;
    std::size_t consumed = 0;
    HttpRequest request;
    Rejection rejection = Rejection::None;
};

/// Feeds `raw` in one piece; when the parser then reads to the end of the stream, the stream ends
/// there.
ParsedRequest parseWhole(std::string_view raw, RequestLimits limits = {},
                         AnsweredDocumentTest answeredDocument = nullptr);

/// Feeds `raw` in pieces cut at the given offsets (ascending), then ends the stream as above.
ParsedRequest parseInPieces(std::string_view raw, const std::vector<std::size_t>& cuts,
                            RequestLimits limits = {}, AnsweredDocumentTest answeredDocument = nullptr);

/// Every field of a request on lines of its own, so that a mismatch shows as a readable diff.
std::string describe(const HttpRequest& request);

/// describe() of the status, drop reason, consumed count and request together.
std::string describe(const ParsedRequest& parsed);

}  // namespace roomcard::test
