#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace roomcard {

/// The commands the bridge sends to the encoder.
enum class CommandKind { read010, write, confirm011, finish012, other };

/// Which command `frame` (STX to ETX, both included) is.
CommandKind classifyCommand(std::string_view frame);

/// How the simulator names a command: "010", "write", "011", "012" or "other".
std::string_view commandName(CommandKind kind);

/// A description of a command for people: "frame 010 (read card)" and the like.
std::string describeCommand(CommandKind kind, std::string_view frame);

/// `bytes` as two hex digits each, separated by spaces.
std::string hexBytes(std::string_view bytes);

/// Cuts command frames, STX ... ETX, out of the bytes the simulator reads. Incremental: fed
/// bytes as they come, with reset(). Bytes outside frames, and a frame cut off by the next
/// STX, are reported as stray.
class CommandFrameReader {
public:
    /// Receives each complete frame (markers included) and each run of stray bytes, in order.
    using Sink = std::function<void(bool isFrame, std::string_view bytes)>;

    explicit CommandFrameReader(Sink sink);

    /// Takes the next bytes read from the line.
    void feed(std::string_view bytes);

    /// Forgets a partial frame.
    void reset();

private:
    Sink sink_;
    bool inFrame_ = false;
    std::string frame_;  // the partial frame, from its STX
};

}  // namespace roomcard
