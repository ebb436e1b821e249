#include "service/api/openapi_document.h"

#include <string>

namespace roomcard {

void answerOpenApiDocument(HttpResponse& response) {
    response.contentType = "application/json; charset=utf-8";
    response.extraHeaders.emplace_back("Cache-Control", "no-store");
    response.bodyText = std::string(openApiDocument());
}

}  // namespace roomcard
