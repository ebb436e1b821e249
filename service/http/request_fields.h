#pragma once

#include <string_view>

#include "service/http/http_request.h"

namespace roomcard {

/// Fills the fields of `request` that follow from its target, its headers and its body, once
/// all three have been read: query, unparsed and decoded parameters, document, host, cookies
/// and Basic credentials. Returns false when an Authorization header names another scheme than
/// Basic, which refuses the request.
bool fillDerivedFields(HttpRequest& request, std::string_view target);

/// The part of fillDerivedFields() that needs only the head: everything but the parameters, so
/// that access can be checked before the body is read. Same result.
bool fillHeadFields(HttpRequest& request, std::string_view target);

/// The rest, once the body has been read: unparsed and decoded parameters.
void fillParamFields(HttpRequest& request);

}  // namespace roomcard
