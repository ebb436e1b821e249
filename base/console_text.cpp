#include "base/console_text.h"

#include <iostream>

#include <cstdio>

namespace roomcard {

namespace {

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

/// Hands `text` to `put` as runs of bytes that stay as they are and the four-byte escapes of
/// the control bytes between them, in order.
template <typename Put>
void escapeRuns(std::string_view text, Put&& put) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isControlByte(text[i])) {
            put(text.substr(runStart, i - runStart));
            const auto byte = static_cast<unsigned char>(text[i]);
            const char escape[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
            put(std::string_view(escape, sizeof escape));
            runStart = i + 1;
        }
    }
    put(text.substr(runStart));
}

}  // namespace

std::string consoleText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    escapeRuns(text, [&result](std::string_view run) { result.append(run); });
    return result;
}

void writeConsoleLine(std::FILE* stream, std::string_view line) {
    escapeRuns(line, [stream](std::string_view run) {
        if (!run.empty()) {
            std::fwrite(run.data(), 1, run.size(), stream);
        }
    });
    std::fputc('\n', stream);
}

void printErrorLine(std::string_view line) {
    std::string text = consoleText(line);
    text += '\n';
    // Through std::cerr, flushed at once: one write of the whole line, also where the C
    // runtime buffers a redirected standard error (Windows), and into the file a service
    // points std::cerr at when it has no standard error of its own.
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
}

}  // namespace roomcard
