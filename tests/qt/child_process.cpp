/*
 * Starts a program with fork and exec, polls for its end, and signals it when its owner is done.
 * The constructor prepares the argument and environment arrays and keeps the child's process id;
 * waitExit() reaps the child and stores the result in status_, which tells stop() whether a
 * process is left to signal. The destructor calls stop(), so a child does not outlive its object
 * unnoticed.
 */
#include "tests/qt/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace roomcard::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           int keepFd) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    for (const auto& added : environment) {
        // The name keeps its '=', so adding "PATH=/x" replaces "PATH=/bin" but leaves "PATHS=/y"
        // alone.
        const auto name = added.substr(0, added.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(added);
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers borrow from env, which must not grow or change from here until exec.
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        if (keepFd >= 0 && keepFd != 3) {
            dup2(keepFd, 3);
        }
        // Only async-signal-safe calls between fork and exec.
        execvpe(args[0], args.data(), envp.data());
        // Reached only when exec failed. _exit skips the test process's exit handlers and buffered
        // output, which the fork copied.
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds limit) {
    // A reaped child cannot be waited for again, so later calls answer from here.
    if (status_) {
        return status_;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A child ended by SIGTERM (15) gives 143.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::stop() {
    // Once reaped, the process id may belong to another process.
    if (pid_ <= 0 || status_) {
        return;
    }
    kill(pid_, SIGTERM);
    if (!waitExit(std::chrono::seconds(1))) {
        kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(5));
    }
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    ChildProcess child(argv, environment);
    const auto status = child.waitExit(std::chrono::seconds(10));
    // -1 means still running after ten seconds; child's destructor then stops it.
    return status.value_or(-1);
}

}  // namespace roomcard::testing
