#include "tests/service/parsed_request.h"

#include <sstream>

namespace roomcard::test {

namespace {

// Only a body that runs to the end of the stream is closed here. An input that stops too early
// keeps its NeedMore status, so a test can see that it was incomplete.
ParsedRequest finish(RequestParser& parser, std::size_t consumed) {
    if (parser.status() == ParseStatus::ReadToEndOfStream) {
        parser.finishAtEndOfStream();
    }
    return {parser.status(), parser.dropReason(), consumed, parser.request(), parser.rejection()};
}

}  // namespace

ParsedRequest parseWhole(std::string_view raw, RequestLimits limits, AnsweredDocumentTest answeredDocument) {
    RequestParser parser(limits, false, answeredDocument);
    const FeedResult result = parser.feed(raw);
    return finish(parser, result.consumed);
}

ParsedRequest parseInPieces(std::string_view raw, const std::vector<std::size_t>& cuts, RequestLimits limits,
                            AnsweredDocumentTest answeredDocument) {
    RequestParser parser(limits, false, answeredDocument);
    std::size_t consumed = 0;
    std::size_t start = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(raw.size());
    for (std::size_t end : ends) {
        const FeedResult result = parser.feed(raw.substr(start, end - start));
        consumed += result.consumed;
        if (result.status == ParseStatus::Complete || result.status == ParseStatus::Dropped ||
            result.status == ParseStatus::Rejected) {
            break;
        }
        start = end;
    }
    return finish(parser, consumed);
}

std::string describe(const HttpRequest& r) {
    std::ostringstream out;
    out << "rawHttpCommand=[" << r.rawHttpCommand << "]\ncommand=[" << r.command << "]\ndocument=["
        << r.document << "]\nversion=[" << r.version << "]\nremoteIp=[" << r.remoteIp << "]\n";
    for (const HttpHeader& h : r.headers) {
        out << "header=[" << h.name << "][" << h.value << "]\n";
    }
    out << "queryText=[" << r.queryText << "]\nformText=[" << r.formText << "]\nunparsedParams=["
        << r.unparsedParams << "]\n";
    for (const std::string& p : r.params) {
        out << "param=[" << p << "]\n";
    }
    for (const std::string& p : r.rawParams) {
        out << "rawParam=[" << p << "]\n";
    }
    out << "contentType=[" << r.contentType << "]\ncontentLength=["
        << (r.contentLength ? std::to_string(*r.contentLength) : "absent") << "]\nconnection=["
        << r.connection << "]\n";
    for (const std::string& c : r.cookies) {
        out << "cookie=[" << c << "]\n";
    }
    out << "host=[" << r.host << "]\nauthUsername=[" << r.authUsername << "]\nauthPassword=["
        << r.authPassword << "]\n";
    return out.str();
}

std::string describe(const ParsedRequest& parsed) {
    std::ostringstream out;
    out << "status=" << static_cast<int>(parsed.status) << " reason=" << static_cast<int>(parsed.reason)
        << " consumed=" << parsed.consumed << " rejection=" << static_cast<int>(parsed.rejection) << "\n"
        << describe(parsed.request);
    return out.str();
}

}  // namespace roomcard::test
