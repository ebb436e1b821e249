#include "service/api/json_media_type.h"

#include "service/http/ascii_case.h"
#include "service/http/header_fields.h"

namespace roomcard {

bool isJsonRequestBody(std::string_view contentType, std::string_view body) {
    if (contentType.empty()) {
        return body.empty();
    }
    const std::string_view mediaType = trimBlanks(contentType.substr(0, contentType.find(';')));
    return equalsIgnoringAsciiCase(mediaType, "application/json");
}

}  // namespace roomcard
