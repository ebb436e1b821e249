#include "service/response_writer.h"

namespace roomcard {

namespace {

void appendHeaderLine(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
}

}  // namespace

std::string renderResponse(HttpResponse& response) {
    if (!response.contentLength && !response.bodyText.empty()) {
        response.contentLength = response.bodyText.size();
    }
    std::string out;
    out.reserve(160 + response.bodyText.size());
    out.append("HTTP/1.1 ");
    out.append(std::to_string(response.statusCode));
    out.append(" ");
    out.append(response.statusText);
    out.append("\r\n");
    appendHeaderLine(out, "Connection", response.connection);
    if (!response.contentType.empty()) {
        appendHeaderLine(out, "Content-Type", response.contentType);
    }
    if (response.contentLength) {
        appendHeaderLine(out, "Content-Length", std::to_string(*response.contentLength));
    }
    appendHeaderLine(out, "Server", response.serverName);
    for (const auto& [name, value] : response.extraHeaders) {
        appendHeaderLine(out, name, value);
    }
    for (const ResponseCookie& cookie : response.cookies) {
        appendHeaderLine(out, "Set-Cookie", cookie.text());
    }
    for (const auto& [name, value] : response.crossOriginHeaders) {
        appendHeaderLine(out, name, value);
    }
    out.append("\r\n");
    response.headerWritten = true;
    out.append(response.bodyText);
    return out;
}

}  // namespace roomcard
