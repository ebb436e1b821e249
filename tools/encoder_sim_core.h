#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/command_frame_reader.h"

namespace roomcard {

/// How the simulator answers one kind of command.
struct ReplyPlan {
    /// Data of the reply, sent as STX "42" data ETX; no reply when empty.
    std::optional<std::string> data;
    /// Wait between the command's arrival and the reply's first byte.
    std::chrono::milliseconds delay{30};
    /// Bytes sent just before the reply.
    std::string noise;
    /// The reply (from its STX to the byte before its ETX) goes out in this many pieces.
    int pieces = 1;
    /// Pause between two pieces.
    std::chrono::milliseconds piecePause{15};
    /// When set, the ETX goes out only this long after the rest of the reply.
    std::optional<std::chrono::milliseconds> lateEtx;
    /// Instead of answering, the device vanishes: its link is removed and the line closed.
    bool vanish = false;
};

/// A plausible card as the default read answer: room 0101, 1 to 2 May 2024.
inline const std::string defaultCardText = "000173501010012405011200240502120001010000";

/// The simulator's settings.
struct EncoderSimOptions {
    /// Folder of the COM<n> link; empty for configDirectory()/ports.
    std::filesystem::path portsDir;
    /// Port number the link is named after.
    std::uint16_t comNumber = 2;
    /// Answers per command: frame 010 with defaultCardText, the write frame with "OK", frames
    /// 011 and 012 with nothing.
    std::map<CommandKind, ReplyPlan> plans = defaultPlans();

    static std::map<CommandKind, ReplyPlan> defaultPlans();
};

/// A command the simulator has received.
struct ReceivedCommand {
    CommandKind kind;
    std::string bytes;  ///< the frame, STX to ETX
    std::chrono::steady_clock::time_point at;
};

/// A room-card encoder on a pseudo-terminal, linked as <ports dir>/COM<n>.
///
/// Its own thread reads the line, answers commands by their plans and prints what it sees.
/// Tests and the encoder-sim program drive it from any thread through the public calls.
class EncoderSim {
public:
    /// Receives each line the simulator prints: what came in and what went out, in hex with a
    /// description. Called on the simulator's thread.
    using Printer = std::function<void(const std::string& line)>;

    explicit EncoderSim(EncoderSimOptions options, Printer printer = {});
    /// Stops the thread, closes the line and removes the link.
    ~EncoderSim();

    EncoderSim(const EncoderSim&) = delete;
    EncoderSim& operator=(const EncoderSim&) = delete;

    /// The link the bridge opens.
    const std::filesystem::path& linkPath() const { return linkPath_; }

    /// The pseudo-terminal's slave device.
    std::string devicePath() const;

    /// Replaces the plan for `kind`; applies to commands that arrive afterwards.
    void setPlan(CommandKind kind, ReplyPlan plan);

    /// Writes `bytes` on the line as they stand; returns once they are written (or the line
    /// is gone).
    void send(const std::string& bytes);

    /// Stops or resumes reading the line; while stopped, what the bridge writes piles up.
    void pauseReading(bool paused);

    /// Removes the link and closes the line, as a device that has been unplugged.
    void vanish();

    /// The commands received so far, in order.
    std::vector<ReceivedCommand> commands() const;

    /// Every byte read from the line so far.
    std::string receivedBytes() const;

    /// Waits until at least `count` commands have come; false when `limit` ran out first.
    bool waitForCommands(std::size_t count, std::chrono::milliseconds limit) const;

    /// Waits until at least `count` bytes have been read; false when `limit` ran out first.
    bool waitForBytes(std::size_t count, std::chrono::milliseconds limit) const;

private:
    struct Line;
    struct ReplyScript;

    /// Sim thread: whether the line is to be read now (not paused, not gone).
    bool readingWanted();
    void startRead();
    /// Sim thread: no one has the terminal side open; tries the master until someone does.
    void awaitOpener();
    void onBytes(const char* data, std::size_t size);
    void onCommand(const std::string& frame);
    /// Sim thread: queues bytes to go out after the ones already queued.
    void write(std::string bytes, std::function<void()> done = {});
    void writeNext();
    /// Sim thread: sends the next chunk of `script` after its pause, and so on to the end.
    void play(const std::shared_ptr<ReplyScript>& script);
    void print(const std::string& line) const;
    void vanishNow();

    Printer print_;
    std::filesystem::path linkPath_;
    std::unique_ptr<Line> line_;
    CommandFrameReader reader_;

    mutable std::mutex mutex_;  // guards the members below
    mutable std::condition_variable changed_;
    std::map<CommandKind, ReplyPlan> plans_;
    std::vector<ReceivedCommand> commands_;
    std::string received_;
    bool paused_ = false;
    bool gone_ = false;
};

}  // namespace roomcard
