#include "service/http/request_fields.h"

#include "service/http/ascii_case.h"
#include "service/http/basic_credentials.h"
#include "service/http/document_path.h"
#include "service/http/header_fields.h"
#include "service/http/url_decoding.h"

namespace roomcard {

namespace {

void splitCookies(HttpRequest& request) {
    for (const HttpHeader& header : request.headers) {
        if (!equalsIgnoringAsciiCase(header.name, "cookie")) {
            continue;
        }
        std::string_view rest = header.value;
        while (!rest.empty()) {
            const std::size_t semicolon = rest.find(';');
            const std::string_view piece = trimBlanks(rest.substr(0, semicolon));
            if (!piece.empty()) {
                request.cookies.emplace_back(piece);
            }
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        }
    }
}

/// Stores Basic credentials; false for any other scheme.
bool readAuthorization(HttpRequest& request) {
    const std::string* value = findHeader(request.headers, "Authorization");
    if (value == nullptr || value->empty()) {
        return true;
    }
    auto credentials = readBasicCredentials(*value);
    if (!credentials) {
        return false;
    }
    request.authUsername = std::move(credentials->userName);
    request.authPassword = std::move(credentials->password);
    return true;
}

}  // namespace

bool fillHeadFields(HttpRequest& request, std::string_view target) {
    if (const std::string* contentType = findHeader(request.headers, "Content-Type")) {
        request.contentType = *contentType;
    }
    if (const std::string* connection = findHeader(request.headers, "Connection")) {
        request.connection = *connection;
    }

    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    if (question != std::string_view::npos) {
        request.queryText = std::string(target.substr(question + 1));
    }

    splitCookies(request);

    DocumentPath document = deriveDocument(path);
    request.document = std::move(document.document);
    if (const std::string* host = findHeader(request.headers, "Host")) {
        request.host = *host;
    } else {
        request.host = std::move(document.hostInTarget);
    }

    return readAuthorization(request);
}

void fillParamFields(HttpRequest& request) {
    request.unparsedParams = request.formText;
    if (!request.queryText.empty()) {
        if (!request.unparsedParams.empty()) {
            request.unparsedParams += '&';
        }
        request.unparsedParams += request.queryText;
    }

    // Only the media type decides: HTTP libraries commonly add "; charset=utf-8", and a front
    // desk whose body were ignored for it would get an empty answer and no card written.
    const std::string_view mediaType = trimBlanks(
        std::string_view(request.contentType).substr(0, std::string_view(request.contentType).find(';')));
    const bool formBody = equalsIgnoringAsciiCase(mediaType, "application/x-www-form-urlencoded");
    request.rawParams = splitParamText(formBody ? request.unparsedParams : request.queryText);
    request.params.clear();
    request.params.reserve(request.rawParams.size());
    for (const std::string& item : request.rawParams) {
        request.params.push_back(decodeParamItem(item));
    }
}

bool fillDerivedFields(HttpRequest& request, std::string_view target) {
    if (!fillHeadFields(request, target)) {
        return false;
    }
    fillParamFields(request);
    return true;
}

}  // namespace roomcard
