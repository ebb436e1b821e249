#pragma once

#include <string_view>

#include "service/http/http_response.h"

namespace roomcard {

/// The API's OpenAPI document, docs/openapi.json byte for byte, compiled into the program so that
/// the bridge always serves the description of the API it speaks.
std::string_view openApiDocument();

/// The answer to GET /api/v1/openapi.json: the document as JSON, never cached (an update of the
/// bridge may change it).
void answerOpenApiDocument(HttpResponse& response);

}  // namespace roomcard
