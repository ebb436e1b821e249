// The HTTP request parser fed a client's bytes: the first byte of the input decides where the
// stream is cut, the rest is the stream. Every way of feeding it must give the same request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/input_cuts.h"
#include "fuzz/property.h"
#include "service/request_parser.h"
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
    return limits;
}

void checkLimitsKept(const test::ParsedRequest& parsed, const RequestLimits& limits, std::size_t inputSize) {
    require(parsed.consumed <= inputSize, "the parser takes no more than it was given");
    if (parsed.status == ParseStatus::NeedMore) {
        require(parsed.consumed == inputSize, "an incomplete request has taken every byte");
    }
    if (parsed.status != ParseStatus::Complete) {
        return;
    }
    const HttpRequest& r = parsed.request;
    require(r.rawHttpCommand.size() <= limits.maxLineLength, "the request line keeps the line limit");
    require(r.formText.size() <= limits.maxBodyBytes, "the body keeps the body limit");
    std::size_t head = r.rawHttpCommand.size();
    for (const HttpHeader& h : r.headers) {
        head += h.name.size() + h.value.size();
    }
    require(head <= limits.maxHeadBytes, "the head keeps the head limit");
    require(r.command == "GET" || r.command == "POST" || r.command == "HEAD",
            "only the three methods complete");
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

    const test::ParsedRequest whole = test::parseWhole(raw, limits);
    checkLimitsKept(whole, limits, raw.size());
    // Nothing reads the fields of a dropped request (its connection is closed at once), and how
    // much of it was taken in before the drop depends on the pieces: only the outcome counts.
    const auto outcome = [](const test::ParsedRequest& parsed) {
        return parsed.status == ParseStatus::Dropped
                   ? test::describe(test::ParsedRequest{parsed.status, parsed.reason, parsed.consumed, {}})
                   : test::describe(parsed);
    };
    const std::string expected = outcome(whole);

    const test::ParsedRequest pieces =
        test::parseInPieces(raw, roomcard::fuzz::cutsFrom(seed, raw.size()), limits);
    require(outcome(pieces) == expected, "the pieces parse as the whole stream");

    // A parser used again after reset() knows nothing of its earlier request.
    RequestParser reused(limits);
    reused.feed(
        "POST /earlier?a=1 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 3\r\nCookie: c=1\r\n\r\nb=2");
    reused.reset();
    const FeedResult again = reused.feed(raw);
    if (reused.status() == ParseStatus::ReadToEndOfStream) {
        reused.finishAtEndOfStream();
    }
    require(outcome(test::ParsedRequest{reused.status(), reused.dropReason(), again.consumed,
                                        reused.request()}) == expected,
            "a reset parser reads as a new one");

    // Once complete or dropped, nothing more is read.
    RequestParser ended(limits);
    const ParseStatus status = ended.feed(raw).status;
    if (status == ParseStatus::Complete || status == ParseStatus::Dropped) {
        require(ended.feed("GET / HTTP/1.1\r\n\r\n").consumed == 0,
                "an ended request reads no further bytes");
    }
    return 0;
}
