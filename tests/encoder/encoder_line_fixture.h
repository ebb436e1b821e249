#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/form/hand_over_queue.h"
#include "base/monotonic_clock.h"
#include "encoder/encoder_port.h"
#include "encoder/port_user.h"
#include "tools/encoder_sim_core.h"

namespace roomcard::testing {

using namespace std::chrono_literals;

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "roomcard-encoder-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// An attached user that only counts what the port passes on, so a test knows when bytes have
/// gone through the users attached before it.
class ByteCounter final : public PortUser {
public:
    ByteCounter(EncoderPort& port, WindowThread& window) : port_(port), window_(window) {
        port_.attach(*this);
    }
    ~ByteCounter() override { port_.detach(*this); }

    void portOpened(std::chrono::milliseconds) override {}
    void portClosing() override {}
    void portClosed() override {}
    void bytesReceived(std::string_view bytes, std::chrono::milliseconds) override {
        count += bytes.size();
        window_.wake();
    }
    void checkTimer(std::chrono::milliseconds) override {}

    std::atomic<std::size_t> count{0};

private:
    EncoderPort& port_;
    WindowThread& window_;
};

/// The encoder line as the bridge sees it: a port on a real pseudo-terminal driven by the
/// simulator, a window thread (the test's own thread), and a configuration folder of the test's own.
template <typename Clock = SteadyMonotonicClock>
class EncoderLineFixture : public ::testing::Test {
protected:
    /// Port numbers above any /dev/ttyS device, so a missing link never falls on a real one.
    static constexpr std::uint16_t com = 201;

    EncoderLineFixture() {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        window.bindToCurrentThread();
        port.setComNumber(com);
        port.setTrafficLogPath(dir.path() / "APRO.LOG");
        port.setBackgroundErrorHandler([this](const std::string& message) {
            std::lock_guard lock(errorsMutex);
            backgroundErrors.push_back(message);
        });
    }

    std::unique_ptr<EncoderSim> startSim(std::uint16_t n = com) {
        EncoderSimOptions options;
        options.comNumber = n;
        return std::make_unique<EncoderSim>(options);
    }

    std::unique_ptr<EncoderSim> startSim(std::uint16_t n, std::map<CommandKind, ReplyPlan> plans) {
        EncoderSimOptions options;
        options.comNumber = n;
        options.plans = std::move(plans);
        return std::make_unique<EncoderSim>(options);
    }

    /// Serves the window thread until `done` holds or `limit` has passed.
    bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        return window.waitFor(done, limit);
    }

    /// Serves the window thread for `span`.
    void serveFor(std::chrono::milliseconds span) {
        window.waitFor([] { return false; }, span);
    }

    std::vector<std::string> errors() {
        std::lock_guard lock(errorsMutex);
        return backgroundErrors;
    }

    TempDir dir;
    HandOverQueue window;
    Clock clock;
    std::mutex errorsMutex;
    std::vector<std::string> backgroundErrors;  // reported on the port thread
    EncoderPort port{window, clock};
};

}  // namespace roomcard::testing
