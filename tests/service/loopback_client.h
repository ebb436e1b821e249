#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace roomcard::test {

/// A blocking TCP client to 127.0.0.1 for tests, from 127.0.0.1 or another loopback address. Reads give up
/// after ten seconds, so a server that never answers fails the test instead of hanging it.
class LoopbackClient {
public:
    /// `source` stands for another host when it is another loopback address (127.0.0.2).
    explicit LoopbackClient(std::uint16_t port, const char* source = "127.0.0.1");
    ~LoopbackClient();

    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    /// True when the connection was made.
    bool connected() const { return fd_ >= 0; }

    /// Sends all of `bytes`; false when the server has gone.
    bool send(std::string_view bytes);

    /// Closes the sending side only.
    void shutdownSending();

    /// Closes the connection with a reset (SO_LINGER of 0) instead of an orderly close.
    void reset();

    /// Everything the server sends until it closes the connection. A reset counts as a close;
    /// ten seconds without a byte fail the test.
    std::string readToEnd();

private:
    int fd_ = -1;
};

/// Sends `request` on a new connection and returns all that comes back.
std::string exchange(std::uint16_t port, std::string_view request);

/// Runs a shell command and returns its standard output.
std::string runCommand(const std::string& command);

/// True when `program` is found on the PATH.
bool haveProgram(const char* program);

}  // namespace roomcard::test
