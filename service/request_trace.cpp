#include "service/request_trace.h"

namespace roomcard {

std::array<std::string, 4> requestTraceTexts(const HttpRequest& request) {
    std::string params = "Params: ";
    for (std::size_t i = 0; i < request.params.size(); ++i) {
        params += "p" + std::to_string(i) + ": " + request.params[i] + ",";
    }
    return {
        "RawHTTPCommand: " + request.rawHttpCommand,
        "UnparsedParams: " + request.unparsedParams,
        "Command: " + request.command + ",  Document: " + request.document +
            ",  RemoteIP: " + request.remoteIp,
        std::move(params),
    };
}

}  // namespace roomcard
