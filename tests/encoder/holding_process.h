#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace roomcard {

/// Another program holding `path` open as its standard input, the way a terminal program or a
/// modem manager does: no lock, no exclusive mode. Ends with the object.
class HoldingProcess {
public:
    HoldingProcess(const std::string& path, int flags) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), flags | O_NOCTTY, 0);
        char sleep[] = "sleep";
        char forever[] = "600";
        char* argv[] = {sleep, forever, nullptr};
        // posix_spawn returns once the child runs the program, so the device is open by then.
        const int error = ::posix_spawnp(&pid_, "sleep", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "posix_spawnp sleep");
        }
    }
    ~HoldingProcess() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // Its descriptors are closed before it can be waited for.
        ::waitpid(pid_, &status, 0);
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

private:
    pid_t pid_ = -1;
};

/// The ways another program holds a line, as the tests plant them: reading or writing by the
/// device's own name, and reading and writing through a COM link to it.
struct HolderKind {
    const char* what;
    std::string path;
    int flags;
};

inline std::vector<HolderKind> holderKinds(const std::string& device, const std::string& link) {
    return {
        {"a reader on the device", device, O_RDONLY},
        {"a writer on the device", device, O_WRONLY},
        {"a reader and writer through the COM link", link, O_RDWR},
    };
}

}  // namespace roomcard
