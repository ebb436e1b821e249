/*
 * Turns the raw bytes that reach the simulator into frames, and frames into names and log text.
 * The reader's feed() splits the bytes and hands the pieces to its sink; the free functions keep
 * no state and work on one whole frame or byte run at a time.
 */
#include "tools/command_frame_reader.h"

#include <utility>

namespace roomcard {

namespace {

constexpr char stx = '\x02';
constexpr char etx = '\x03';

}  // namespace

CommandKind classifyCommand(std::string_view frame) {
    using namespace std::string_view_literals;
    if (frame == "\x02 010\x03"sv) {
        return CommandKind::read010;
    }
    // The literal is split because a hex escape takes in all hex digits that follow: "\x19011"
    // would be read as one character.
    if (frame ==
        "\x02\x19"
        "011\x03"sv) {
        return CommandKind::confirm011;
    }
    if (frame ==
        "\x02\x19"
        "012\x03"sv) {
        return CommandKind::finish012;
    }
    // Four bytes of header plus the ETX make the minimum of 5, which describeCommand() relies on
    // when it subtracts 5. A 7-byte frame holds a 2-byte record.
    if (frame.size() >= 5 && frame.substr(0, 4) == "\x02)42"sv && frame.back() == etx) {
        return CommandKind::write;
    }
    return CommandKind::other;
}

std::string_view commandName(CommandKind kind) {
    switch (kind) {
        case CommandKind::read010:
            return "010";
        case CommandKind::write:
            return "write";
        case CommandKind::confirm011:
            return "011";
        case CommandKind::finish012:
            return "012";
        case CommandKind::other:
            break;
    }
    return "other";
}

std::string describeCommand(CommandKind kind, std::string_view frame) {
    switch (kind) {
        case CommandKind::read010:
            return "frame 010 (read card)";
        case CommandKind::write: {
            const auto record = frame.substr(4, frame.size() - 5);
            return "write frame, " + std::to_string(record.size()) + "-byte record \"" + std::string(record) +
                   "\"";
        }
        case CommandKind::confirm011:
            return "frame 011";
        case CommandKind::finish012:
            return "frame 012";
        case CommandKind::other:
            break;
    }
    return "unknown frame";
}

std::string hexBytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        // Without the cast, a byte of 0x80 or more could be a negative char and index outside
        // `digits`.
        const auto byte = static_cast<unsigned char>(c);
        if (!text.empty()) {
            text += ' ';
        }
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

CommandFrameReader::CommandFrameReader(Sink sink) : sink_(std::move(sink)) {}

void CommandFrameReader::reset() {
    inFrame_ = false;
    frame_.clear();
}

// Given "ab", STX, "c", ETX, "d", it reports stray "ab" at index 2, the frame at index 4, then
// stray "d" from index 5. A frame left open stays in `frame_` for the next call, but a stray run
// is reported at the end of each call, so one split over two calls arrives in two parts.
void CommandFrameReader::feed(std::string_view bytes) {
    std::size_t stray = 0;  // start of the stray run in `bytes`
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (!inFrame_) {
            if (byte != stx) {
                continue;
            }
            if (i > stray) {
                sink_(false, bytes.substr(stray, i - stray));
            }
            inFrame_ = true;
            frame_.assign(1, stx);
            continue;
        }
        if (byte == stx) {
            // Commands never hold an STX: the frame before it was cut off (by a purge, say).
            sink_(false, frame_);
            frame_.assign(1, stx);
            continue;
        }
        frame_ += byte;
        if (byte == etx) {
            // The sink gets a view into `frame_`, so the reset has to come after it, and a sink
            // that keeps the bytes must copy them.
            sink_(true, frame_);
            reset();
            stray = i + 1;
        }
    }
    if (!inFrame_ && stray < bytes.size()) {
        sink_(false, bytes.substr(stray));
    }
}

}  // namespace roomcard
