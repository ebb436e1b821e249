#include "service/http/response_writer.h"

#include <charconv>
#include <cstring>

namespace roomcard {

namespace {

/// A number's decimal digits, kept where a string_view of them can point.
class DecimalText {
public:
    template <typename Number>
    explicit DecimalText(Number value) : end_(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr) {}
    std::string_view view() const {
        return std::string_view(digits_, static_cast<std::size_t>(end_ - digits_));
    }

private:
    char digits_[24];
    char* end_;
};

/// Hands every piece of the header block to `put`, in wire order. Walked twice, once to size the
/// answer and once to fill it, so that the answer is one allocation and plain copies: every
/// request passes here.
template <typename Put>
void forEachHeadPiece(const HttpResponse& response, std::string_view status, std::string_view length,
                      Put&& put) {
    const auto line = [&put](std::string_view name, std::string_view value) {
        put(name);
        put(": ");
        put(value);
        put("\r\n");
    };
    put("HTTP/1.1 ");
    put(status);
    put(" ");
    put(response.statusText);
    put("\r\n");
    line("Connection", response.connection);
    if (!response.contentType.empty()) {
        line("Content-Type", response.contentType);
    }
    if (response.contentLength) {
        line("Content-Length", length);
    }
    line("Server", response.serverName);
    for (const auto& [name, value] : response.extraHeaders) {
        line(name, value);
    }
    for (const ResponseCookie& cookie : response.cookies) {
        put("Set-Cookie: ");
        cookie.forEachTextPiece(put);
        put("\r\n");
    }
    for (const auto& [name, value] : response.crossOriginHeaders) {
        line(name, value);
    }
    put("\r\n");
}

}  // namespace

std::string renderResponse(HttpResponse& response) {
    if (!response.contentLength && !response.bodyText.empty()) {
        response.contentLength = response.bodyText.size();
    }
    const DecimalText status(response.statusCode);
    const DecimalText length(response.contentLength.value_or(0));
    std::size_t size = response.bodyText.size();
    forEachHeadPiece(response, status.view(), length.view(),
                     [&size](std::string_view piece) { size += piece.size(); });
    std::string out(size, '\0');
    char* at = out.data();
    forEachHeadPiece(response, status.view(), length.view(), [&at](std::string_view piece) {
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    });
    std::memcpy(at, response.bodyText.data(), response.bodyText.size());
    response.headerWritten = true;
    return out;
}

}  // namespace roomcard
