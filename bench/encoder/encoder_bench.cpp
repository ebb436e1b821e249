// Timings of the encoder link on a real pseudo-terminal:
//  - reply latency: from the moment the ETX of a reply is written on the master side to the
//    moment the reply handler runs on the window thread;
//  - card sequence overhead: the time a read or write sequence takes beyond its pauses
//    (open, hand-overs, close), measured with pauses that return at once, and a few runs with
//    the real pauses.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/form/hand_over_queue.h"
#include "base/monotonic_clock.h"
#include "encoder/card_sequences.h"
#include "encoder/encoder_port.h"
#include "encoder/reply_capture.h"
#include "tools/encoder_sim_core.h"
#include "tools/pseudo_terminal.h"

namespace {

using namespace roomcard;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

struct Percentiles {
    double p50;
    double p99;
    double max;
};

Percentiles percentilesOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
    };
    return {at(0.50), at(0.99), samples.back()};
}

void printLine(const char* what, const Percentiles& p, std::size_t runs) {
    std::printf("  %-34s p50 %8.3f ms   p99 %8.3f ms   max %8.3f ms   (%zu runs)\n", what, p.p50, p.p99,
                p.max, runs);
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        }
    }
}

void replyLatency(const std::filesystem::path& portsDir) {
    constexpr std::uint16_t com = 41;
    constexpr std::size_t replies = 2000;
    PseudoTerminal pty;
    pty.link(portsDir / ("COM" + std::to_string(com)));
    HandOverQueue window;
    window.bindToCurrentThread();
    SteadyMonotonicClock clock;
    EncoderPort port(window, clock);
    port.setComNumber(com);
    port.setTrafficLogPath(portsDir / "APRO.LOG");
    std::size_t delivered = 0;
    Clock::time_point handled;
    ReplyCapture capture(port, window, [&](std::string_view) {
        handled = Clock::now();
        ++delivered;
    });
    port.open();
    std::vector<double> samples;
    const std::string head =
        "\x02"
        "42" +
        defaultCardText;
    for (std::size_t i = 0; i < replies; ++i) {
        writeAll(pty.masterFd(), head);
        // The start and the data are taken apart from the end, so the time counts from the ETX.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto sent = Clock::now();
        writeAll(pty.masterFd(), "\x03");
        // The window thread idles in its wait, as in its event loop, and serves the hand-over.
        window.waitUntil([&] { return delivered == i + 1; });
        samples.push_back(Millis(handled - sent).count());
    }
    port.close();
    std::printf("Reply latency, ETX written on the pty master -> reply handler ran on the window thread:\n");
    printLine("reply latency", percentilesOf(samples), samples.size());
}

void sequenceOverhead(const std::filesystem::path& portsDir) {
    constexpr std::uint16_t com = 42;
    constexpr std::size_t runs = 300;
    EncoderSimOptions options;
    options.portsDir = portsDir;
    options.comNumber = com;
    options.plans = {};  // a silent encoder: the sequences never wait for replies anyway
    EncoderSim sim(options);
    HandOverQueue window;
    window.bindToCurrentThread();
    SteadyMonotonicClock clock;
    EncoderPort port(window, clock);
    port.setComNumber(com);
    port.setTrafficLogPath(portsDir / "APRO.LOG");
    ReplyCapture capture(port, window, [](std::string_view) {});
    const SleepUntil noPause = [](Clock::time_point) {};
    const auto record = [] { return std::string("000173500000010000000000000000000001010000"); };
    const auto log = [](std::string_view) {};

    std::vector<double> reads;
    std::vector<double> writes;
    for (std::size_t i = 0; i < runs; ++i) {
        auto start = Clock::now();
        runReadCardSequence(port, noPause);
        reads.push_back(Millis(Clock::now() - start).count());
        start = Clock::now();
        runWriteCardSequence(port, record, log, noPause);
        writes.push_back(Millis(Clock::now() - start).count());
    }
    std::printf("Card sequence time beyond its pauses (pauses that return at once):\n");
    printLine("read sequence (open, 2 frames, close)", percentilesOf(reads), reads.size());
    printLine("write sequence (open, 3 frames, close)", percentilesOf(writes), writes.size());

    std::vector<double> realReads;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        runReadCardSequence(port);
        realReads.push_back(Millis(Clock::now() - start).count() - 1000.0);
    }
    std::printf("Read sequence with its real 1000 ms pause, time beyond the pause:\n");
    printLine("read sequence, real pause", percentilesOf(realReads), realReads.size());
}

}  // namespace

int main() {
    char pattern[] = "/tmp/roomcard-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir(pattern);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const auto portsDir = dir / "roomcard-bridge" / "ports";
    std::filesystem::create_directories(portsDir);
    try {
        replyLatency(portsDir);
        sequenceOverhead(portsDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "encoder_bench: %s\n", e.what());
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::filesystem::remove_all(dir);
    return 0;
}
