// How the activity log holds up over months of check-ins: time per insertion and memory per
// line for a million request-trace lines. Run by hand: build/bench/app/activity_log_bench
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/form/activity_log.h"

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        std::getline(status, key);
    }
    return -1;
}

}  // namespace

int main() {
    constexpr int lines = 1'000'000;
    roomcard::ActivityLog log;
    const long before = residentKiB();
    std::size_t textBytes = 0;
    double worstUs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) {
        const std::string line = "## RawHTTPCommand: GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=" +
                                 std::to_string(i % 10000) + "&beep=1 HTTP/1.1";
        textBytes += line.size();
        const auto t0 = std::chrono::steady_clock::now();
        log.insertTop(line);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        worstUs = us > worstUs ? us : worstUs;
    }
    const double totalMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long after = residentKiB();
    std::printf("lines: %d, text: %.1f MiB\n", lines, textBytes / 1048576.0);
    std::printf("insertion: %.3f us mean (including making the line), worst %.1f us\n",
                totalMs * 1000 / lines, worstUs);
    std::printf("resident growth: %.1f MiB (%.2f x the text)\n", (after - before) / 1024.0,
                (after - before) * 1024.0 / textBytes);
    std::printf("row 0: %.*s\n", static_cast<int>(log.lineAt(0).size()), log.lineAt(0).data());

    // At the budget every insertion also drops the oldest line, and now and then a whole block.
    // A budget of a quarter of the text keeps the run short; the cost per line does not depend on it.
    roomcard::ActivityLog full(textBytes / 4);
    double worstFullUs = 0;
    const auto fullStart = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) {
        const std::string line = "## RawHTTPCommand: GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=" +
                                 std::to_string(i % 10000) + "&beep=1 HTTP/1.1";
        const auto t0 = std::chrono::steady_clock::now();
        full.insertTop(line);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        worstFullUs = us > worstFullUs ? us : worstFullUs;
    }
    const double fullMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fullStart).count();
    std::printf("at a budget of %.1f MiB: %zu lines kept, insertion %.3f us mean, worst %.1f us\n",
                full.textBudget() / 1048576.0, full.size(), fullMs * 1000 / lines, worstFullUs);
    return 0;
}
