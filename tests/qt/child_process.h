#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace roomcard::testing {

/// A program started by a test, ended by its process id when the test is done with it.
class ChildProcess {
public:
    /// Starts `argv[0]` (searched on PATH) with the test's environment plus `environment`
    /// ("NAME=value"). `keepFd`, when not -1, is passed on as descriptor 3.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 int keepFd = -1);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }

    /// The exit status once the program has ended within `limit`; nullopt while it runs.
    /// A program ended by a signal reports 128 plus the signal's number.
    std::optional<int> waitExit(std::chrono::milliseconds limit);

    /// Sends SIGTERM, then SIGKILL when the program has not ended within a second.
    void stop();

private:
    int pid_ = -1;
    std::optional<int> status_;
};

/// True when `program` is found on PATH.
bool onPath(const std::string& program);

/// Runs a program to its end and returns its exit status (128 plus a signal's number).
int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

}  // namespace roomcard::testing
