#include "service/http/request_trace.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "service/http/document_path.h"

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
    /// `expectedBytes`: the whole text's size where the caller knows it, so that the text is
    /// allocated once rather than at each doubling.
    explicit CutText(std::size_t expectedBytes = 0) {
        kept_.reserve(std::min(expectedBytes, traceTextLimit));
    }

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

/// The trace of the request line, the password of an absolute target
/// ("GET http://user:secret@host/...") shown as "***": the trace goes to the window, standard
/// output and whoever reads them. Built from pieces of the line, so that the line is not copied
/// before it is cut.
std::string rawCommandTrace(std::string_view requestLine) {
    static constexpr std::string_view label = "RawHTTPCommand: ";
    CutText text(label.size() + requestLine.size());
    text.append(label);
    // The target lies between the first and the last blank; a line without a version shows its
    // target all the same, so there it runs to the end.
    const std::size_t firstBlank = requestLine.find(' ');
    if (firstBlank == std::string_view::npos) {
        text.append(requestLine);
        return std::move(text).finish();
    }
    const std::size_t lastBlank = requestLine.rfind(' ');
    const std::string_view target = requestLine.substr(
        firstBlank + 1, lastBlank == firstBlank ? std::string_view::npos : lastBlank - firstBlank - 1);
    const std::string_view password = targetPassword(target.substr(0, target.find('?')));
    if (password.empty()) {
        text.append(requestLine);
        return std::move(text).finish();
    }
    const std::size_t at = static_cast<std::size_t>(password.data() - requestLine.data());
    text.append(requestLine.substr(0, at));
    text.append("***");
    text.append(requestLine.substr(at + password.size()));
    return std::move(text).finish();
}

std::string cut(std::string_view label, std::string_view value) {
    CutText text(label.size() + value.size());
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
        char label[32] = {'p'};
        char* end = std::to_chars(label + 1, label + sizeof label - 2, i).ptr;
        *end++ = ':';
        *end++ = ' ';
        params.append(std::string_view(label, static_cast<std::size_t>(end - label)));
        params.append(request.params[i]);
        params.append(",");
    }
    const std::string_view commandPieces[] = {
        "Command: ", request.command, ",  Document: ", request.document, ",  RemoteIP: ", request.remoteIp};
    std::size_t commandBytes = 0;
    for (std::string_view piece : commandPieces) {
        commandBytes += piece.size();
    }
    CutText command(commandBytes);
    for (std::string_view piece : commandPieces) {
        command.append(piece);
    }
    return {
        rawCommandTrace(request.rawHttpCommand),
        cut("UnparsedParams: ", request.unparsedParams),
        std::move(command).finish(),
        std::move(params).finish(),
    };
}

}  // namespace roomcard
