// The HTTP request parser fed a client's bytes: the first byte of the input decides where the
// stream is cut, the rest is the stream. Every way of feeding it must give the same request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input_cuts.h"
#include "fuzz/property.h"
#include "service/http/document_path.h"
#include "service/http/request_line.h"
#include "service/http/request_parser.h"
#include "service/http/url_decoding.h"
#include "tests/service/parsed_request.h"

using namespace roomcard;
using roomcard::fuzz::require;

namespace {

/// Limits small enough for short inputs to reach every drop.
RequestLimits smallLimits() {
    RequestLimits limits;
    limits.maxLineLength = 40;
    limits.maxHeadBytes = 120;
    limits.maxBodyBytes = 30;
    limits.maxHeaderLines = 4;
    return limits;
}

/// Answered documents short enough for small inputs to reach them.
bool answeredForFuzzing(std::string_view document) {
    return document.starts_with("/a");
}

/// Whether the request line at the start of `raw`, when it is whole and within the line limit,
/// names an answered document.
bool namesAnsweredDocument(std::string_view raw, const RequestLimits& limits,
                           AnsweredDocumentTest answeredDocument) {
    const std::size_t lf = raw.find('\n');
    if (answeredDocument == nullptr || lf == std::string_view::npos || lf > limits.maxLineLength) {
        return false;
    }
    std::string_view line = raw.substr(0, lf);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    const std::optional<RequestLine> parts = splitRequestLine(line);
    if (!parts) {
        return false;
    }
    const std::string_view target = parts->target;
    return answeredDocument(deriveDocument(target.substr(0, target.find('?'))).document);
}

/// Parses `raw` in the pieces `cuts` gives with a parser that pauses at the head, going on at
/// once each time, as the listener does for an admitted head.
test::ParsedRequest parsePaused(std::string_view raw, const std::vector<std::size_t>& cuts,
                                const RequestLimits& limits, AnsweredDocumentTest answeredDocument) {
    RequestParser parser(limits, true, answeredDocument);
    std::size_t consumed = 0;
    std::size_t start = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(raw.size());
    bool paused = false;
    for (std::size_t end : ends) {
        std::string_view piece = raw.substr(start, end - start);
        start = end;
        for (;;) {
            const FeedResult result = parser.feed(piece);
            consumed += result.consumed;
            piece.remove_prefix(result.consumed);
            if (result.status != ParseStatus::HeadComplete) {
                break;
            }
            require(!paused, "the parser pauses once per request");
            paused = true;
            require(parser.headRead(), "a paused parser has read the head");
            require(parser.request().params.empty() && parser.request().formText.empty(),
                    "nothing of the body or the parameters is there before the head is admitted");
            // An unsupported scheme admitted because no login is asked for is refused here, as
            // the parser alone refuses it at the head.
            if (parser.continueAfterHead() == ParseStatus::Complete) {
                break;
            }
        }
        const ParseStatus status = parser.status();
        if (status == ParseStatus::Complete || status == ParseStatus::Dropped ||
            status == ParseStatus::Rejected) {
            break;
        }
    }
    if (parser.status() == ParseStatus::ReadToEndOfStream) {
        parser.finishAtEndOfStream();
    }
    if (parser.status() == ParseStatus::Complete) {
        require(paused, "every complete request paused at its head");
    }
    return {parser.status(), parser.dropReason(), consumed, parser.request(), parser.rejection()};
}

void checkLimitsKept(const test::ParsedRequest& parsed, const RequestLimits& limits, std::size_t inputSize,
                     bool answered) {
    require(parsed.consumed <= inputSize, "the parser takes no more than it was given");
    if (parsed.status == ParseStatus::NeedMore) {
        require(parsed.consumed == inputSize, "an incomplete request has taken every byte");
    }
    if (parsed.status != ParseStatus::Complete) {
        return;
    }
    const HttpRequest& r = parsed.request;
    require(r.headers.size() <= limits.maxHeaderLines, "the header lines keep their limit");
    require(r.rawHttpCommand.size() <= limits.maxLineLength, "the request line keeps the line limit");
    require(r.formText.size() <= limits.maxBodyBytes, "the body keeps the body limit");
    std::size_t head = r.rawHttpCommand.size();
    for (const HttpHeader& h : r.headers) {
        head += h.name.size() + h.value.size();
    }
    require(head <= limits.maxHeadBytes, "the head keeps the head limit");
    require(answered || r.command == "GET" || r.command == "POST" || r.command == "HEAD",
            "only the three methods complete, but for an answered document");
    if (answered && !r.contentLength) {
        require(r.formText.empty(), "an answered document's request without a length has no body");
    }
    if (r.contentLength && *r.contentLength > 0 && *r.contentLength <= limits.maxBodyBytes) {
        require(r.formText.size() == *r.contentLength, "a body with a length is read to that length");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t seed = data[0];
    const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);
    const RequestLimits limits = (seed & 0x40u) != 0 ? smallLimits() : RequestLimits{};
    const AnsweredDocumentTest answeredDocument = (seed & 0x80u) != 0 ? answeredForFuzzing : nullptr;
    const bool answered = namesAnsweredDocument(raw, limits, answeredDocument);

    const test::ParsedRequest whole = test::parseWhole(raw, limits, answeredDocument);
    checkLimitsKept(whole, limits, raw.size(), answered);
    if (answered && whole.status == ParseStatus::Dropped) {
        // Only a request line that cannot be split, or a client gone before the end, is left
        // without an answer.
        require(whole.reason == DropReason::BadCommand || whole.reason == DropReason::EndedEarly,
                "an answered document's request is answered");
    }
    // Nothing reads the fields of a dropped request (its connection is closed at once), and how
    // much of it was taken in before the drop depends on the pieces: only the outcome counts.
    const auto outcome = [](const test::ParsedRequest& parsed) {
        return parsed.status == ParseStatus::Dropped
                   ? test::describe(test::ParsedRequest{parsed.status, parsed.reason, parsed.consumed, {}})
                   : test::describe(parsed);
    };
    const std::string expected = outcome(whole);

    const test::ParsedRequest pieces =
        test::parseInPieces(raw, roomcard::fuzz::cutsFrom(seed, raw.size()), limits, answeredDocument);
    require(outcome(pieces) == expected, "the pieces parse as the whole stream");
    require(outcome(parsePaused(raw, roomcard::fuzz::cutsFrom(seed, raw.size()), limits, answeredDocument)) ==
                expected,
            "pausing at the head changes nothing of the request");
    if (whole.status == ParseStatus::Rejected) {
        require(whole.request.formText.empty(), "a refused request's body is never read");
    }
    if (whole.status == ParseStatus::Complete) {
        const HttpRequest& request = whole.request;
        require(request.rawParams.size() == request.params.size(), "one raw item for each parameter");
        for (std::size_t i = 0; i < request.params.size(); ++i) {
            require(decodeParamItem(request.rawParams[i]) == request.params[i],
                    "each parameter is its raw item decoded");
        }
    }

    // A parser used again after reset() knows nothing of its earlier request.
    RequestParser reused(limits, false, answeredDocument);
    reused.feed(
        "POST /earlier?a=1 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 3\r\nCookie: c=1\r\n\r\nb=2");
    reused.reset();
    const FeedResult again = reused.feed(raw);
    if (reused.status() == ParseStatus::ReadToEndOfStream) {
        reused.finishAtEndOfStream();
    }
    require(outcome(test::ParsedRequest{reused.status(), reused.dropReason(), again.consumed,
                                        reused.request(), reused.rejection()}) == expected,
            "a reset parser reads as a new one");

    // Once complete or dropped, nothing more is read.
    RequestParser ended(limits, false, answeredDocument);
    const ParseStatus status = ended.feed(raw).status;
    if (status == ParseStatus::Complete || status == ParseStatus::Dropped ||
        status == ParseStatus::Rejected) {
        require(ended.feed("GET / HTTP/1.1\r\n\r\n").consumed == 0,
                "an ended request reads no further bytes");
    }
    return 0;
}
