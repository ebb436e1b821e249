// The HTTP listener with the real trace and routes, for bench/http/run.sh to measure.
// Serves 127.0.0.1:<port> (default 4444) until SIGINT or SIGTERM. No encoder: card requests
// answer with an empty reply.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/form/hand_over_queue.h"
#include "service/http/http_listener.h"
#include "service/http/request_trace.h"
#include "service/routes/routes.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

/// A card desk without an encoder: fields are ignored and sequences do nothing.
class IdleDesk : public roomcard::CardDesk {
public:
    void runAsOneCardOperation(const std::function<void()>& operation) override { operation(); }
    void showCardFields(const roomcard::CardFieldValues&) override {}
    void readCard() override {}
    void writeCard(const roomcard::CardFieldValues&) override {}
    std::uint64_t replyCount() const override { return 0; }
    std::string replySince(std::uint64_t) const override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    const std::uint16_t port = static_cast<std::uint16_t>(argc > 1 ? std::atoi(argv[1]) : 4444);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        roomcard::HandOverQueue window;  // this thread is the window thread
        IdleDesk desk;
        roomcard::HttpListener listener(
            [&](const roomcard::HttpRequest& request, roomcard::HttpResponse& response) {
                // The trace texts are made as the window would make them, then dropped.
                const auto trace = roomcard::requestTraceTexts(request);
                (void)trace;
                roomcard::routeRequest(request, response, desk, std::chrono::system_clock::now());
            },
            window, [](const roomcard::HttpRequest& request) { return !roomcard::routeMayBlock(request); });
        listener.start("127.0.0.1", port);
        std::printf("listening on 127.0.0.1:%u\n", listener.port());
        std::fflush(stdout);
        while (stopRequested == 0) {
            window.serveOrWait(std::chrono::milliseconds(100));
        }
        listener.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "listener_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
