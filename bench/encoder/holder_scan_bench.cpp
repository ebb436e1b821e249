// Time of one scan for other holders of a serial line, the check made at every open of the
// port: a pseudo-terminal that only this process holds, so every process is looked through.
// Run by hand, not by ctest:
//   build/bench/encoder/holder_scan_bench [RUNS [PAUSE_MS]]
// PAUSE_MS between scans (0 by default) shows the scan as a card operation meets it: after a
// second or more of an idle machine, with the caches cold, it takes about twice as long.
// The second line times what an open of the port pays: the check through the device's watch,
// which scans only when someone else opened the device since the last scan.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "encoder/device_holders_posix.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const auto pause = std::chrono::milliseconds(argc > 2 ? std::max(0, std::atoi(argv[2])) : 0);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    struct stat line {};
    if (::stat(::ptsname(master), &line) != 0) {
        std::perror("stat");
        return 1;
    }
    std::size_t processes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        processes += !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    }
    bool held = false;
    auto timed = [&](const auto& check) {
        std::vector<double> micros;
        for (int i = 0; i < runs; ++i) {
            std::this_thread::sleep_for(pause);
            const auto start = std::chrono::steady_clock::now();
            held = check() || held;
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(micros.begin(), micros.end());
        return micros;
    };
    const std::vector<double> scans = timed([&] { return roomcard::heldByAnotherProcess(line.st_rdev); });
    roomcard::DeviceHolderWatch watch;
    const std::string device = ::ptsname(master);
    const std::vector<double> checks = timed([&] {
        const int fd = watch.openDevice(device);
        const bool found = fd >= 0 && watch.heldByAnotherProcess(fd);
        ::close(fd);
        return found;
    });
    const auto report = [&](const char* what, const std::vector<double>& micros) {
        std::printf("%s: min %.0f us, median %.0f us, p90 %.0f us\n", what, micros.front(),
                    micros[micros.size() / 2], micros[micros.size() * 9 / 10]);
    };
    std::printf("%zu processes in /proc; %d runs %lld ms apart%s\n", processes, runs,
                static_cast<long long>(pause.count()),
                held ? " (a holder was found: the figures are not of a whole scan)" : "");
    report("scan of every process", scans);
    report("open and check through the watch", checks);
    std::printf("scans made by the checks: %llu\n", static_cast<unsigned long long>(watch.looksMade()));
    return 0;
}
