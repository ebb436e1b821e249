#include "base/console_text.h"

#include <iostream>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace roomcard {

namespace {

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

/// The position of the first control byte of `text` at or after `from`, else text.size(). Every
/// line the program logs passes here, nearly always without one: eight bytes are looked at in
/// one step until a word holds a candidate, which the byte-wise look then settles.
std::size_t findControlByte(std::string_view text, std::size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highBits = 0x8080808080808080;
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        // A byte below 0x20 sets its high bit in the first term (bytes of 0x80 and up are left
        // out by ~word); a byte of 0x7F is a zero byte of the second word.
        const std::uint64_t below20 = (word - ones * 0x20) & ~word & highBits;
        const std::uint64_t xor7F = word ^ (ones * 0x7F);
        const std::uint64_t is7F = (xor7F - ones) & ~xor7F & highBits;
        if ((below20 | is7F) != 0) {
            break;
        }
    }
    for (; i < text.size(); ++i) {
        if (isControlByte(text[i])) {
            return i;
        }
    }
    return text.size();
}

/// Hands `text` to `put` as runs of bytes that stay as they are and the four-byte escapes of
/// the control bytes between them, in order.
template <typename Put>
void escapeRuns(std::string_view text, Put&& put) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t runStart = 0;
    for (std::size_t i = findControlByte(text, 0); i < text.size(); i = findControlByte(text, i + 1)) {
        put(text.substr(runStart, i - runStart));
        const auto byte = static_cast<unsigned char>(text[i]);
        const char escape[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
        put(std::string_view(escape, sizeof escape));
        runStart = i + 1;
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
