#include "service/request_trace.h"

#include <string_view>

namespace roomcard {

namespace {

/// A Big5 lead byte: it and the byte after it are one character.
bool isBig5LeadByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

/// Collects a trace text from pieces, keeping no more than the limit and counting the rest,
/// so that a huge parameter is never copied whole.
class CutText {
public:
    void append(std::string_view piece) {
        total_ += piece.size();
        if (kept_.size() < traceTextLimit) {
            kept_.append(piece.substr(0, traceTextLimit - kept_.size()));
        }
    }

    std::string finish() && {
        if (total_ <= traceTextLimit) {
            return std::move(kept_);
        }
        // Only whole characters stay: a lead byte whose second byte was cut off goes too.
        std::size_t end = 0;
        while (end < kept_.size()) {
            const std::size_t next = end + (isBig5LeadByte(kept_[end]) ? 2 : 1);
            if (next > kept_.size()) {
                break;
            }
            end = next;
        }
        kept_.resize(end);
        kept_ += traceCutMarker(total_ - end);
        return std::move(kept_);
    }

private:
    std::string kept_;
    std::size_t total_ = 0;
};

std::string cut(std::string_view label, std::string_view value) {
    CutText text;
    text.append(label);
    text.append(value);
    return std::move(text).finish();
}

}  // namespace

std::string traceCutMarker(std::size_t leftOutBytes) {
    return "... [" + std::to_string(leftOutBytes) + " bytes left out]";
}

std::array<std::string, 4> requestTraceTexts(const HttpRequest& request) {
    CutText params;
    params.append("Params: ");
    for (std::size_t i = 0; i < request.params.size(); ++i) {
        params.append("p" + std::to_string(i) + ": ");
        params.append(request.params[i]);
        params.append(",");
    }
    CutText command;
    for (std::string_view piece : {std::string_view("Command: "), std::string_view(request.command),
                                   std::string_view(",  Document: "), std::string_view(request.document),
                                   std::string_view(",  RemoteIP: "), std::string_view(request.remoteIp)}) {
        command.append(piece);
    }
    return {
        cut("RawHTTPCommand: ", request.rawHttpCommand),
        cut("UnparsedParams: ", request.unparsedParams),
        std::move(command).finish(),
        std::move(params).finish(),
    };
}

}  // namespace roomcard
