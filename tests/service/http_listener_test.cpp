#include "service/http/http_listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/form/hand_over_queue.h"
#include "tests/service/loopback_client.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using test::exchange;
using test::LoopbackClient;

/// The requests a handler has seen, shared with the request threads.
class RequestLog {
public:
    void add(const HttpRequest& request) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // The lock is already released here, so a woken waiter does not run straight into it.
        changed_.notify_all();
    }

    /// Waits (ten seconds at most) until `count` requests have been seen; returns them.
    std::vector<HttpRequest> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // A timeout is not reported: the caller gets whatever has arrived and has to check the
        // size itself, or use at(), which throws when the entry is not there.
        changed_.wait_for(lock, 10s, [&] { return requests_.size() >= count; });
        // Copied while the lock is held, so the caller can read the result while request threads
        // keep adding.
        return requests_;
    }

    // Does not wait. It suits a test that has already read the response, since the handler logs a
    // request before it answers.
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HttpRequest> requests_;
};

/// More than a loopback socket takes at once, in a pattern that shows a byte lost, doubled or moved.
const std::string& largeBody() {
    static const std::string body = [] {
        std::string text(8 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
        }
        return text;
    }();
    return body;
}

/// Answers "/hello" with a body and the session cookie reset, "/large" with largeBody(), fails
/// on "/fail", and leaves every other response empty.
RequestHandler recordingHandler(std::shared_ptr<RequestLog> log) {
    return [log](const HttpRequest& request, HttpResponse& response) {
        log->add(request);
        if (request.document == "/hello") {
            response.bodyText = "hello";
            response.resetSessionCookie();
        } else if (request.document == "/fail") {
            throw std::runtime_error("Cannot open COM2");
        } else if (request.document == "/large") {
            response.bodyText = largeBody();
        }
    };
}

// The empty Set-Cookie line comes from resetSessionCookie() and is absent from the two responses
// below.
const std::string helloResponse =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 5\r\n"
    "Server: Indy/9.0.18\r\nSet-Cookie: \r\n\r\nhello";
// With an empty body there is no Content-Length line; the closing of the connection marks the end.
const std::string emptyResponse =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nServer: Indy/9.0.18\r\n\r\n";
// The exception's text becomes the body, and "Cannot open COM2" has 16 characters.
const std::string failResponse =
    "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
    "Content-Length: 16\r\nServer: Indy/9.0.18\r\n\r\nCannot open COM2";

/// A listener on 127.0.0.1 and a free port; the test's own thread is the window thread.
class ListenerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so tests ask port() for the real one after the
    // start.
    void SetUp() override { listener_.start("127.0.0.1", 0); }
    // Stops while the log and the window still exist, because handlers may be using them until
    // then.
    void TearDown() override { listener_.stop(); }

    std::uint16_t port() const { return listener_.port(); }

    // The order of these members matters: the listener's initialiser uses the log and the window,
    // so both are built before it and destroyed after it.
    HandOverQueue window_;
    std::shared_ptr<RequestLog> log_ = std::make_shared<RequestLog>();
    HttpListener listener_{recordingHandler(log_), window_};
};

TEST_F(ListenerTest, AnswersWithExactlyTheseBytesAndCloses) {
    EXPECT_EQ(exchange(port(), "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"), helloResponse);
    EXPECT_EQ(exchange(port(), "GET /other HTTP/1.1\r\n\r\n"), emptyResponse);
    EXPECT_EQ(exchange(port(), "HEAD /hello HTTP/1.1\r\n\r\n"), helloResponse) << "HEAD gets the body too";
    const std::vector<HttpRequest> seen = log_->waitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].remoteIp, "127.0.0.1");
    EXPECT_EQ(seen[0].host, "x");
    EXPECT_EQ(seen[2].command, "HEAD");
}

TEST_F(ListenerTest, AnAnswerLargerThanTheSocketTakesAtOnceArrivesWhole) {
    LoopbackClient client(port());
    ASSERT_TRUE(client.send("GET /large HTTP/1.1\r\n\r\n"));
    // Read only once the answer has been handed to the socket: its buffer fills, and the rest
    // has to wait for the client.
    log_->waitFor(1);
    std::this_thread::sleep_for(100ms);
    const std::string head =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: " +
        std::to_string(largeBody().size()) + "\r\nServer: Indy/9.0.18\r\n\r\n";
    const std::string received = client.readToEnd();
    ASSERT_EQ(received.size(), head.size() + largeBody().size());
    EXPECT_TRUE(received == head + largeBody()) << "the bytes differ from the answer";
}

TEST_F(ListenerTest, HandlerErrorBecomesStatus500WithTheMessage) {
    EXPECT_EQ(exchange(port(), "GET /fail HTTP/1.1\r\n\r\n"), failResponse);
}

TEST_F(ListenerTest, LowerCaseMethodIsServedAsUpperCase) {
    EXPECT_EQ(exchange(port(), "get /hello HTTP/1.1\r\n\r\n"), helloResponse);
    EXPECT_EQ(log_->waitFor(1).at(0).command, "GET");
}

TEST_F(ListenerTest, OneRequestPerConnectionWhateverTheClientAsks) {
    // Both requests go out in one piece, so the second may already lie in the socket's buffer when
    // the first is answered.
    EXPECT_EQ(exchange(port(),
                       "GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"
                       "GET /fail HTTP/1.1\r\n\r\n"),
              helloResponse);
    EXPECT_EQ(log_->size(), 1u) << "the second request must never be read";
}

TEST_F(ListenerTest, DroppedRequestsGetNoResponse) {
    // In order: a method that is not served, an empty line, a line that is no request, a Bearer
    // authorization, a path of 20,000 letters, and a body announced as 2,000,000 bytes of which
    // none is sent. The client sees the connection end without any status.
    const std::string cases[] = {
        "PUT /hello HTTP/1.1\r\n\r\n",
        "\r\n",
        "GARBAGE\r\n\r\n",
        "GET /hello HTTP/1.1\r\nAuthorization: Bearer abc\r\n\r\n",
        "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
        "POST /hello HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n",
    };
    for (const std::string& raw : cases) {
        // Cut to 60 characters so that the row with the long path does not flood a failure
        // message.
        SCOPED_TRACE(raw.substr(0, 60));
        EXPECT_EQ(exchange(port(), raw), "");
    }
    // A good request at the end shows that the listener still serves, and its entry must be the
    // only one in the log.
    EXPECT_EQ(exchange(port(), "GET /hello HTTP/1.1\r\n\r\n"), helloResponse);
    EXPECT_EQ(log_->waitFor(1).size(), 1u) << "dropped requests never reach the handler";
}

TEST_F(ListenerTest, PostWithoutLengthIsHandledWhenTheClientStopsSending) {
    LoopbackClient client(port());
    ASSERT_TRUE(client.connected());
    // Without a Content-Length the body ends only where the client stops sending. The two pieces
    // must be joined first and split at "&" afterwards, which gives three parameters.
    client.send("POST /hello HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nci=1&co=2");
    client.send("&roomno=3");
    client.shutdownSending();
    EXPECT_EQ(client.readToEnd(), "") << "the response has nowhere to go";
    const std::vector<HttpRequest> seen = log_->waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].formText, "ci=1&co=2&roomno=3");
    EXPECT_EQ(seen[0].params, (std::vector<std::string>{"ci=1", "co=2", "roomno=3"}));
}

TEST_F(ListenerTest, RequestSentByteByByteIsRead) {
    LoopbackClient client(port());
    ASSERT_TRUE(client.connected());
    // Single-byte sends let the request arrive split at any point, even inside the blank line that
    // ends the head.
    for (char c : std::string("GET /hello?a=1 HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz")) {
        client.send(std::string_view(&c, 1));
    }
    EXPECT_EQ(client.readToEnd(), helloResponse);
    EXPECT_EQ(log_->waitFor(1).at(0).formText, "xyz");
}

TEST_F(ListenerTest, SilentClientsDoNotHoldUpOthers) {
    // Every client here comes from 127.0.0.1, which by default may hold only 32 connections.
    listener_.stop();
    ConnectionLimits limits;
    // Raised well above the 300 clients below, and set while the listener is stopped. The new
    // start may get another port, so port() is asked again for each connection.
    limits.perAddress = 1000;
    listener_.setConnectionLimits(limits);
    listener_.start("127.0.0.1", 0);
    std::vector<std::unique_ptr<LoopbackClient>> silent;
    for (int i = 1; i <= 300; ++i) {
        silent.push_back(std::make_unique<LoopbackClient>(port()));
        ASSERT_TRUE(silent.back()->connected());
        // Every third client, from the first one on, sends part of a request line and the others
        // send nothing. The client with i = 1 is silent[0], which finishes its request below.
        if (i % 3 == 1) {
            silent.back()->send("GET /hel");
        }
        // An answered request on a later connection shows that the earlier ones were accepted;
        // pacing the connects so keeps them within the listen backlog of 15.
        if (i % 10 == 0) {
            ASSERT_EQ(exchange(port(), "GET /other HTTP/1.1\r\n\r\n"), emptyResponse);
        }
    }
    EXPECT_EQ(exchange(port(), "GET /hello HTTP/1.1\r\n\r\n"), helloResponse);
    // A client that waited keeps its connection and is served once it finishes its request.
    silent[0]->send("lo HTTP/1.1\r\n\r\n");
    EXPECT_EQ(silent[0]->readToEnd(), helloResponse);
    // 300 clients with a check after every tenth make 30 requests; "/hello" and the finished
    // silent[0] bring them to 32.
    EXPECT_EQ(log_->waitFor(32).size(), 32u);
}

TEST_F(ListenerTest, ClientsThatResetRightAfterTheirRequestKeepTheirAddress) {
    // The request is complete in the socket's buffer, the reset follows at once: by the time the
    // request is handled the socket no longer knows its peer.
    constexpr std::size_t clients = 50;
    for (std::size_t i = 0; i < clients; ++i) {
        LoopbackClient client(port());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send("GET /other HTTP/1.1\r\n\r\n"));
        client.reset();
    }
    // A reset can overtake its request, so fewer than 50 may arrive, and the wait then lasts its
    // full ten seconds. The test therefore asks for at least one request and checks the address of
    // those that came.
    const std::vector<HttpRequest> seen = log_->waitFor(clients);
    ASSERT_FALSE(seen.empty()) << "no request of a resetting client was read";
    for (const HttpRequest& request : seen) {
        EXPECT_EQ(request.remoteIp, "127.0.0.1");
    }
}

TEST_F(ListenerTest, CurlSeesTheExactResponseAndPostsAForm) {
    if (!test::haveProgram("curl")) {
        GTEST_SKIP() << "curl is not installed";
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port());
    // With -i curl prints the head as well as the body, so its output can be compared with the raw
    // response.
    EXPECT_EQ(test::runCommand("curl -s -i --max-time 10 " + url + "/hello"), helloResponse);
    EXPECT_EQ(test::runCommand("curl -s -i --max-time 10 " + url + "/fail"), failResponse);
    // The option -d makes this a POST. The single quotes keep the shell from splitting the command
    // at "&" and from reading "?" as a pattern.
    EXPECT_EQ(test::runCommand("curl -s --max-time 10 -d 'ci=1&co=2' '" + url + "/ROOMCARD?roomno=3'"), "");
    const std::vector<HttpRequest> seen = log_->waitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].command, "POST");
    EXPECT_EQ(seen[2].document, "/ROOMCARD");
    // The parameters of the body come first and those of the query follow, joined with "&".
    EXPECT_EQ(seen[2].unparsedParams, "ci=1&co=2&roomno=3");
    EXPECT_EQ(seen[2].params, (std::vector<std::string>{"ci=1", "co=2", "roomno=3"}));
}

TEST_F(ListenerTest, PythonHttpClientReadsEachResponse) {
    if (!test::haveProgram("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // The script uses single quotes only, because the shell command wraps it in double quotes. One
    // connection object makes all three requests: http.client connects again by itself after the
    // server has closed, although the client asks for keep-alive.
    const std::string script =
        "import http.client\n"
        "c = http.client.HTTPConnection('127.0.0.1', " +
        std::to_string(port()) +
        ", timeout=10)\n"
        "for method, path in (('GET', '/hello'), ('GET', '/fail'), ('POST', '/other')):\n"
        "    c.request(method, path, body=b'x=1' if method == 'POST' else None,\n"
        "              headers={'Connection': 'keep-alive'})\n"
        "    r = c.getresponse()\n"
        "    print(r.status, r.reason, r.getheaders(), r.read(), r.will_close)\n";
    const std::string output = test::runCommand("python3 -c \"" + script + "\"");
    EXPECT_EQ(output,
              "200 OK [('Connection', 'close'), ('Content-Type', 'text/html'), ('Content-Length', '5'), "
              "('Server', 'Indy/9.0.18'), ('Set-Cookie', '')] b'hello' True\n"
              "500 Internal Server Error [('Connection', 'close'), ('Content-Type', 'text/html'), "
              "('Content-Length', '16'), ('Server', 'Indy/9.0.18')] b'Cannot open COM2' True\n"
              "200 OK [('Connection', 'close'), ('Content-Type', 'text/html'), ('Server', 'Indy/9.0.18')] "
              "b'' True\n");
    EXPECT_EQ(log_->waitFor(3).at(2).formText, "x=1");
}

TEST_F(ListenerTest, SecondListenerOnTheSamePortFailsToBind) {
    HandOverQueue otherWindow;
    HttpListener second(recordingHandler(log_), otherWindow);
    try {
        // The fixture's listener holds this port. A taken port has a message of its own, without
        // the error number that other socket errors carry.
        second.start("127.0.0.1", port());
        FAIL() << "the port is taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not bind socket. Address and port are already in use.");
    }
    EXPECT_EQ(exchange(port(), "GET /hello HTTP/1.1\r\n\r\n"), helloResponse) << "the first one still serves";
}

TEST(HttpListenerQuickRequests, RunOnOneThreadWhileABlockingOneWaitsOnItsOwn) {
    // "/slow" blocks until released; quick requests are answered meanwhile, all on one thread
    // (the io thread) that is not the blocking request's, and a quick handler's error still
    // becomes a status 500.
    HandOverQueue window;
    // Guards the flags and thread ids below, which the handler's threads and the test thread
    // share.
    std::mutex mutex;
    std::condition_variable changed;
    bool slowStarted = false;
    bool released = false;
    std::thread::id slowThread;
    std::vector<std::thread::id> quickThreads;
    // The last argument picks the quick requests: where it returns true the handler runs on the io
    // thread, so it must return false for "/slow", which would otherwise hold up the others.
    HttpListener listener(
        [&](const HttpRequest& request, HttpResponse& response) {
            std::unique_lock lock(mutex);
            if (request.document == "/slow") {
                slowThread = std::this_thread::get_id();
                slowStarted = true;
                changed.notify_all();
                // Waiting gives up the mutex, without which the quick handlers would block at
                // their own lock. The time limit lets the handler end even if the test never gets
                // as far as releasing it.
                changed.wait_for(lock, 10s, [&] { return released; });
                response.bodyText = "slow";
                return;
            }
            quickThreads.push_back(std::this_thread::get_id());
            if (request.document == "/fail") {
                throw std::runtime_error("Cannot open COM2");
            }
            response.bodyText = "hello";
            response.resetSessionCookie();
        },
        window, [](const HttpRequest& request) { return request.document != "/slow"; });
    listener.start("127.0.0.1", 0);
    // exchange() returns only with the answer, so the slow request needs a thread of its own on
    // the client's side too.
    auto slow = std::async(std::launch::async,
                           [&] { return exchange(listener.port(), "GET /slow HTTP/1.1\r\n\r\n"); });
    {
        // Quick requests sent before the slow handler runs would prove nothing, as the two would
        // not overlap.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return slowStarted; }));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(exchange(listener.port(), "GET /hello HTTP/1.1\r\n\r\n"), helloResponse);
    }
    EXPECT_EQ(exchange(listener.port(), "GET /fail HTTP/1.1\r\n\r\n"), failResponse);
    {
        // Changed under the lock, so that the handler cannot miss it between checking the flag and
        // going to sleep.
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_NE(slow.get().find("\r\n\r\nslow"), std::string::npos);
    listener.stop();
    // Three times "/hello" and once "/fail". The ids are read without the lock, since after stop()
    // no handler is running.
    ASSERT_EQ(quickThreads.size(), 4u);
    for (const std::thread::id& id : quickThreads) {
        EXPECT_EQ(id, quickThreads[0]);
    }
    EXPECT_NE(quickThreads[0], slowThread);
}

TEST(HttpListenerStart, OtherSocketErrorsNameTheirNumberAndText) {
    HandOverQueue window;
    HttpListener listener([](const HttpRequest&, HttpResponse&) {}, window);
    try {
        // The text is no IP address, so the start fails with "invalid argument", which is number
        // 22 on Linux.
        listener.start("not-an-address", 0);
        FAIL() << "no such address";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Socket Error # 22\r\nInvalid argument");
    }
    // A stop must also be possible after a start that threw.
    listener.stop();
}

TEST(HttpListenerStart, RestartIsNotBlockedByConnectionsOfTheLastRun) {
    HandOverQueue window;
    auto log = std::make_shared<RequestLog>();
    std::uint16_t port = 0;
    {
        HttpListener first(recordingHandler(log), window);
        first.start("127.0.0.1", 0);
        port = first.port();
        // The listener closes first, so its side of this connection waits in TIME_WAIT.
        EXPECT_EQ(exchange(port, "GET /hello HTTP/1.1\r\n\r\n"), helloResponse);
        first.stop();
    }
    HttpListener second(recordingHandler(log), window);
    // Connections left in TIME_WAIT can block a bind unless address reuse is allowed. Reuse must
    // not go so far that two live listeners share a port, which
    // SecondListenerOnTheSamePortFailsToBind checks.
    EXPECT_NO_THROW(second.start("127.0.0.1", port));
    EXPECT_EQ(exchange(port, "GET /hello HTTP/1.1\r\n\r\n"), helloResponse);
    second.stop();
}

TEST(HttpListenerStop, CutsOpenConnectionsAndStopsAccepting) {
    HandOverQueue window;
    auto log = std::make_shared<RequestLog>();
    HttpListener listener(recordingHandler(log), window);
    listener.start("127.0.0.1", 0);
    LoopbackClient silent(listener.port());
    ASSERT_TRUE(silent.connected());
    silent.send("GET /hel");
    // Served first, so the silent connection has surely been accepted before the stop.
    EXPECT_EQ(exchange(listener.port(), "GET /hello HTTP/1.1\r\n\r\n"), helloResponse);
    listener.stop();
    // The half-sent request is not answered; the client just sees the end of the connection.
    EXPECT_EQ(silent.readToEnd(), "");
    EXPECT_FALSE(LoopbackClient(listener.port()).connected());
    EXPECT_NO_THROW(listener.stop()) << "a second stop does nothing";
}

TEST(HttpListenerStop, WaitsForRunningHandlersWhileServingTheWindowThread) {
    HandOverQueue window;  // this thread is the window thread
    std::promise<void> entered;
    std::atomic<bool> handedOverStepRan{false};
    std::atomic<bool> handlerFinished{false};
    HttpListener listener(
        [&](const HttpRequest&, HttpResponse&) {
            // A promise can be set only once, so this handler is good for a single request.
            entered.set_value();
            // Needs the window thread, which is inside stop() by now: it must keep serving.
            window.run([&] { handedOverStepRan = true; });
            // Reached only after run() has returned, so a stop() that did not serve the window
            // thread's queue would leave this false.
            handlerFinished = true;
        },
        window);
    listener.start("127.0.0.1", 0);
    LoopbackClient client(listener.port());
    ASSERT_TRUE(client.connected());
    client.send("GET /ROOMCARD HTTP/1.1\r\n\r\n");
    // Stopping earlier could cut the connection before its request had reached the handler.
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_NO_THROW(listener.stop());
    EXPECT_TRUE(handedOverStepRan);
    EXPECT_TRUE(handlerFinished) << "stop() returned before the handler ended";
    EXPECT_EQ(client.readToEnd(), emptyResponse) << "a request being served still gets its answer";
}

/// A window thread whose waits end at once, as if their time had passed: the clock of the stop's
/// wait. Counts the time its waits took: a quarter of a second for each check that found the
/// condition false.
class InstantWaitWindow : public WindowThread {
public:
    // Atomic because the opener thread of the test below reads it while the stop is adding to it.
    std::atomic<std::int64_t> passedMs{0};

    // Any thread counts as the window thread here, so steps are run on the spot instead of being
    // queued.
    bool isCurrent() const override { return true; }
    void run(const std::function<void()>& step) override { step(); }
    void post(std::function<void()> step) override { step(); }
    void waitUntil(const std::function<bool()>& done) override {
        while (!done()) {
            // 240 failed checks make up the minute that the test below waits for. The yield gives
            // the handler's thread a chance to run between them.
            passedMs += 250;
            std::this_thread::yield();
        }
    }
    bool waitFor(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) override {
        if (done()) {
            return true;
        }
        // The whole limit counts as passed at once, so a limit of 10s adds 10,000 ms; the
        // condition is then checked one last time, as a real wait would do.
        passedMs += std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
        return done();
    }
    // No wait here ever sleeps, so there is nothing to wake.
    void wake() override {}
};

/// Holds a handler until opened; shared, so that it outlives the test for the handler's thread.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    bool left = false;
};

// The handler reaches what the window owns, so the stop may not give up on it and let the owner
// go: it waits as long as the handler runs (here a minute as the window's clock counts it).
TEST(HttpListenerStop, WaitsForARunningHandlerHoweverLongItTakes) {
    InstantWaitWindow window;
    auto gate = std::make_shared<Gate>();
    HttpListener listener(
        [gate](const HttpRequest&, HttpResponse& response) {
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            // This wait has no time limit, so the handler ends only if somebody opens the gate.
            gate->changed.wait(lock, [&] { return gate->open; });
            gate->left = true;
            response.bodyText = "late";
        },
        window);
    listener.start("127.0.0.1", 0);
    LoopbackClient client(listener.port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, 10s, [&] { return gate->entered; }));
    }
    // Needs its own thread, because the test thread is held in stop() until the handler has
    // finished.
    std::thread opener([&] {
        // Opens the gate once the stop has waited a minute by the window's clock.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (window.passedMs < 60000 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    });
    EXPECT_NO_THROW(listener.stop());
    opener.join();
    {
        std::lock_guard lock(gate->mutex);
        // The handler sets left only after the gate has opened, so a stop() that gave up earlier
        // would have returned with it still false.
        EXPECT_TRUE(gate->left) << "stop() returned while the handler ran";
    }
    // Though it was answered during the stop, the request gets its complete response, with the 4
    // bytes of "late".
    EXPECT_EQ(client.readToEnd(),
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 4\r\n"
              "Server: Indy/9.0.18\r\n\r\nlate");
}

}  // namespace
}  // namespace roomcard
