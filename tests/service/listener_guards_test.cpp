// The listener's guards on real loopback sockets: refusal at the accept, the head check before
// the body, deadlines, and the card queue.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/form/hand_over_queue.h"
#include "service/http/http_listener.h"
#include "service/http/refusal_responses.h"
#include "service/http/response_writer.h"
#include "tests/service/loopback_client.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using test::exchange;
using test::LoopbackClient;

/// Waits (ten seconds at most) until `condition` holds; false if it never did.
bool eventually(const std::function<bool()>& condition) {
    // The deadline is taken from the steady clock, so a change of the system time cannot shorten
    // or stretch the wait. A condition that already holds returns true without any sleep.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// What the handlers and hooks of a test saw, shared with the listener's threads.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> handled;
    std::vector<std::string> logLines;
    std::vector<std::string> leftClients;
    std::vector<std::string> refusals;
    bool released = false;

    // `list` has to be one of this object's own vectors, because the lock taken here covers no
    // other. The notification comes after the inner block, so a woken thread does not run straight
    // into a mutex that is still held.
    void add(std::vector<std::string>& list, std::string text) {
        {
            std::lock_guard lock(mutex);
            list.push_back(std::move(text));
        }
        changed.notify_all();
    }
    // Callers name the member by reference, which reads nothing yet; its content is read under the
    // lock. The returned copy can then be compared while other threads go on adding.
    std::vector<std::string> copy(const std::vector<std::string>& list) {
        std::lock_guard lock(mutex);
        return list;
    }
    // The flag is set under the mutex so that a handler between testing it and falling asleep
    // cannot miss the wake-up. It is not set back, so a "/card" handler that starts later runs
    // straight through.
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

std::string render(HttpResponse response) {
    return renderResponse(response);
}

const std::string emptyResponse =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nServer: Indy/9.0.18\r\n\r\n";

/// A listener whose handler records each document (with the user the head check found right, if
/// any) and, for "/card", waits until released.
class GuardedListener : public ::testing::Test {
protected:
    GuardedListener()
        : listener_(
              [seen = seen_](const HttpRequest& request, HttpResponse&) {
                  seen->add(seen->handled, request.document + "?" + request.queryText +
                                               (request.verifiedUser ? " as " + *request.verifiedUser : ""));
                  if (request.document == "/card") {
                      std::unique_lock lock(seen->mutex);
                      seen->changed.wait_for(lock, 10s, [&] { return seen->released; });
                  }
              },
              window_, [](const HttpRequest& request) { return request.document != "/card"; }) {}

    // The release has to come first: stop() waits for a running handler, which would otherwise sit
    // out its ten seconds. A test may have stopped the listener already, so stop() can run a
    // second time here.
    void TearDown() override {
        seen_->release();
        listener_.stop();
    }

    std::vector<std::string> handled() { return seen_->copy(seen_->handled); }

    // The order of these members matters. The constructor hands `window_` and `seen_` to
    // `listener_`, so both must be built before it, and destruction in reverse order takes the
    // listener down first.
    HandOverQueue window_;
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    HttpListener listener_;
};

TEST_F(GuardedListener, ARefusedClientGetsTheFixedAnswerBeforeSendingAnything) {
    listener_.setClientAdmission(
        {[](std::string_view) { return false; }, notAllowedClientResponse(),
         [seen = seen_](const std::string& line) { seen->add(seen->logLines, line); }});
    listener_.start("127.0.0.1", 0);
    for (int i = 0; i < 3; ++i) {
        LoopbackClient client(listener_.port());
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.readToEnd(),
                  "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                  "Content-Length: 53\r\nServer: Indy/9.0.18\r\n\r\n"
                  "This computer is not allowed to use the card service.");
    }
    // A client that goes on sending after the answer still reads the answer whole.
    LoopbackClient sending(listener_.port());
    sending.send("POST /card HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + std::string(30000, 'x'));
    EXPECT_EQ(sending.readToEnd(), render(notAllowedClientResponse()));
    ASSERT_TRUE(eventually([&] { return !seen_->copy(seen_->logLines).empty(); }));
    EXPECT_EQ(seen_->copy(seen_->logLines),
              std::vector<std::string>{"Refused 127.0.0.1: not an allowed client"});
    EXPECT_TRUE(handled().empty());
}

TEST_F(GuardedListener, TheHeadIsCheckedBeforeTheBodyIsRead) {
    std::atomic<int> checks{0};
    listener_.setHeadCheck(
        {[](const HttpRequest& request) { return request.document == "/slow-check"; },
         [&checks](const HttpRequest& request, HttpResponse& response, const std::function<bool()>&) {
             ++checks;
             // Only the head is there when the check runs.
             EXPECT_TRUE(request.formText.empty());
             if (request.authUsername == "desk") {
                 return HeadVerdict{true};
             }
             response.statusCode = 401;
             response.statusText = "Unauthorized";
             response.bodyText = "no";
             return HeadVerdict{false};
         }});
    listener_.start("127.0.0.1", 0);
    const std::string refused =
        "HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 2\r\n"
        "Server: Indy/9.0.18\r\n\r\nno";
    for (const char* document : {"/x", "/slow-check"}) {
        SCOPED_TRACE(document);
        LoopbackClient client(listener_.port());
        // A mebibyte announced and a few bytes sent: the refusal cannot have waited for the body.
        client.send(std::string("POST ") + document + " HTTP/1.1\r\nContent-Length: 1048576\r\n\r\nci=1");
        EXPECT_EQ(client.readToEnd(), refused);
    }
    // "desk:pw" admitted: the body is read after the check and the handler sees it.
    EXPECT_EQ(exchange(listener_.port(),
                       "POST /slow-check?a=1 HTTP/1.1\r\nAuthorization: Basic "
                       "ZGVzazpwdw==\r\nContent-Length: 3\r\n\r\nb=2"),
              emptyResponse);
    EXPECT_EQ(handled(), std::vector<std::string>{"/slow-check?a=1"});
    EXPECT_EQ(checks.load(), 3);
}

// A record may name only the user whose login the check found right: the request's own header
// is a claim, whether the check ran on the io thread or on a request thread.
TEST_F(GuardedListener, TheHandlerSeesTheUserTheCheckFoundRightNeverTheClaimedOne) {
    listener_.setHeadCheck(
        {[](const HttpRequest& request) { return request.document.starts_with("/slow"); },
         [](const HttpRequest& request, HttpResponse&, const std::function<bool()>&) -> HeadVerdict {
             if (request.document.ends_with("-login")) {
                 return {true, "frontdesk"};
             }
             return {true};
         }});
    listener_.start("127.0.0.1", 0);
    for (const char* document : {"/quick", "/quick-login", "/slow", "/slow-login"}) {
        SCOPED_TRACE(document);
        // "night-manager:x"
        EXPECT_EQ(
            exchange(listener_.port(), std::string("GET ") + document +
                                           " HTTP/1.1\r\nAuthorization: Basic bmlnaHQtbWFuYWdlcjp4\r\n\r\n"),
            emptyResponse);
    }
    EXPECT_EQ(handled(), (std::vector<std::string>{"/quick?", "/quick-login? as frontdesk", "/slow?",
                                                   "/slow-login? as frontdesk"}));
}

// The one place every answer is told of: what the handler, the parser and the head check
// answered, each with its document (a refused head's too) and its outcome; a refusal at the
// accept with no request at all; nothing for a request refused without an answer.
TEST_F(GuardedListener, TheAnswerObserverIsToldOfEveryAnswerAndOfNothingElse) {
    listener_.setHeadCheck(
        {{},
         [](const HttpRequest& request, HttpResponse& response, const std::function<bool()>&) -> HeadVerdict {
             if (request.document == "/left") {
                 return {false, std::nullopt, true};
             }
             if (request.document == "/refused") {
                 response.statusCode = 401;
                 response.outcome = {"no_credentials", true};
                 return {false};
             }
             return {true};
         }});
    listener_.setAnswerObserver([seen = seen_](const HttpRequest* request, const HttpResponse& response) {
        seen->add(seen->refusals, (request != nullptr ? request->document : std::string("(none)")) + " " +
                                      std::to_string(response.statusCode) + " " +
                                      std::string(response.outcome.code) +
                                      (response.outcome.refusal ? " refused" : ""));
    });
    listener_.start("127.0.0.1", 0);
    EXPECT_EQ(exchange(listener_.port(), "GET /page HTTP/1.1\r\n\r\n"), emptyResponse);
    EXPECT_EQ(exchange(listener_.port(), "GET /refused HTTP/1.1\r\n\r\n").substr(0, 12), "HTTP/1.1 401");
    EXPECT_EQ(exchange(listener_.port(), "GET /folded HTTP/1.1\r\nX: a\r\n b\r\n\r\n"),
              render(rejectionResponse(Rejection::MalformedHeader)));
    EXPECT_EQ(exchange(listener_.port(), "GET /left HTTP/1.1\r\n\r\n"), "");
    ASSERT_TRUE(eventually([&] { return seen_->copy(seen_->refusals).size() == 3; }));
    listener_.stop();

    HttpListener refusing([](const HttpRequest&, HttpResponse&) {}, window_);
    refusing.setClientAdmission({[](std::string_view) { return false; }, notAllowedClientResponse(), {}});
    refusing.setAnswerObserver([seen = seen_](const HttpRequest* request, const HttpResponse& response) {
        seen->add(seen->refusals, std::string(request == nullptr ? "(none)" : "a request") + " " +
                                      std::to_string(response.statusCode) + " " +
                                      std::string(response.outcome.code));
    });
    refusing.start("127.0.0.1", 0);
    LoopbackClient client(refusing.port());
    EXPECT_EQ(client.readToEnd(), render(notAllowedClientResponse()));
    refusing.stop();
    EXPECT_EQ(
        seen_->copy(seen_->refusals),
        (std::vector<std::string>{"/page 200 answered", "/refused 401 no_credentials refused",
                                  "/folded 400 malformed_header refused", "(none) 403 client_not_allowed"}));
}

TEST_F(GuardedListener, DeadlinesCloseOrAnswerSlowClients) {
    ConnectionDeadlines deadlines = ConnectionDeadlines{}.scaled(0.02);  // 10 s become 200 ms
    listener_.setDeadlines(deadlines);
    listener_.start("127.0.0.1", 0);
    const std::string timeout = render(requestTimeoutResponse());
    struct Case {
        const char* name;
        std::string sent;
        std::string answer;
    };
    // A client that sent nothing is closed without an answer; one that began a request gets the
    // timeout response. The third case sends 2 of 5 announced bytes. The fourth announces no
    // length, so its body would end only with the stream, which the client keeps open.
    const Case cases[] = {
        {"silent", "", ""},
        {"head not finished", "GET /x HTTP/1.1\r\n", timeout},
        {"body stalled", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", timeout},
        {"body to the end stalled", "POST /x HTTP/1.1\r\n\r\nab", timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackClient client(listener_.port());
        if (!c.sent.empty()) {
            client.send(c.sent);
        }
        EXPECT_EQ(client.readToEnd(), c.answer);
    }
    EXPECT_TRUE(handled().empty());
}

TEST_F(GuardedListener, CardRequestsWaitInOrderWithinTheirBoundAndLeaveWhenTheirClientGoes) {
    CardQueuePolicy queue;
    queue.needsCardTurn = [](const HttpRequest& request) { return request.document == "/card"; };
    queue.maxWaiting = 2;
    queue.fullResponse = [](const HttpRequest&, CardQueueRefusal) {
        HttpResponse response;
        response.statusCode = 503;
        response.statusText = "Service Unavailable";
        response.bodyText = "full";
        return response;
    };
    queue.clientLeft = [seen = seen_](const HttpRequest& request) {
        seen->add(seen->leftClients, request.queryText);
    };
    listener_.setCardQueue(queue);
    listener_.start("127.0.0.1", 0);

    LoopbackClient running(listener_.port());
    running.send("GET /card?0 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return handled().size() == 1; }));
    LoopbackClient second(listener_.port());
    second.send("GET /card?1 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return listener_.cardOperationsWaiting() == 1; }));
    LoopbackClient third(listener_.port());
    third.send("GET /card?2 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return listener_.cardOperationsWaiting() == 2; }));

    // Beyond the bound: answered at once, never handled.
    EXPECT_EQ(exchange(listener_.port(), "GET /card?3 HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: text/html\r\n"
              "Content-Length: 4\r\nServer: Indy/9.0.18\r\n\r\nfull");
    // Other requests do not wait for the card.
    EXPECT_EQ(exchange(listener_.port(), "GET /other HTTP/1.1\r\n\r\n"), emptyResponse);

    // The third's client resets, the second's sends its end: both are gone and neither runs.
    third.reset();
    second.shutdownSending();
    ASSERT_TRUE(eventually([&] { return seen_->copy(seen_->leftClients).size() == 2; }));
    EXPECT_EQ(listener_.cardOperationsWaiting(), 0u);

    LoopbackClient fourth(listener_.port());
    fourth.send("GET /card?4 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return listener_.cardOperationsWaiting() == 1; }));
    seen_->release();
    EXPECT_EQ(running.readToEnd(), emptyResponse);
    EXPECT_EQ(fourth.readToEnd(), emptyResponse);
    const std::vector<std::string> left = seen_->copy(seen_->leftClients);
    EXPECT_EQ(std::multiset<std::string>(left.begin(), left.end()), (std::multiset<std::string>{"1", "2"}));
    EXPECT_EQ(handled(), (std::vector<std::string>{"/card?0", "/other?", "/card?4"}));
}

// One address (127.0.0.1) holds its four places and loops for more; the desk at another
// (127.0.0.2) still gets in, and its turn comes right after the first waiter's.
TEST_F(GuardedListener, AnotherAddressIsServedInTurnWhileOneHoldsItsShare) {
    CardQueuePolicy queue;
    queue.needsCardTurn = [](const HttpRequest& request) { return request.document == "/card"; };
    queue.fullResponse = [seen = seen_](const HttpRequest& request, CardQueueRefusal reason) {
        seen->add(
            seen->refusals,
            request.queryText + (reason == CardQueueRefusal::ShareFull ? " share full" : " queue full"));
        HttpResponse response;
        response.statusCode = 503;
        response.statusText = "Service Unavailable";
        response.bodyText = "full";
        return response;
    };
    queue.log = [seen = seen_](const std::string& line) { seen->add(seen->logLines, line); };
    listener_.setCardQueue(queue);
    listener_.start("127.0.0.1", 0);

    LoopbackClient running(listener_.port());
    running.send("GET /card?a0 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return handled().size() == 1; }));
    std::vector<std::unique_ptr<LoopbackClient>> held;
    for (int i = 1; i <= 4; ++i) {
        held.push_back(std::make_unique<LoopbackClient>(listener_.port()));
        held.back()->send("GET /card?a" + std::to_string(i) + " HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(
            eventually([&] { return listener_.cardOperationsWaiting() == static_cast<std::size_t>(i); }));
    }
    const std::string full =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: text/html\r\n"
        "Content-Length: 4\r\nServer: Indy/9.0.18\r\n\r\nfull";
    for (int i = 5; i <= 6; ++i) {
        LoopbackClient over(listener_.port());
        over.send("GET /card?a" + std::to_string(i) + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(over.readToEnd(), full);
    }
    LoopbackClient desk(listener_.port(), "127.0.0.2");
    ASSERT_TRUE(desk.connected());
    desk.send("GET /card?desk HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return listener_.cardOperationsWaiting() == 5; }));

    seen_->release();
    EXPECT_EQ(running.readToEnd(), emptyResponse);
    EXPECT_EQ(desk.readToEnd(), emptyResponse);
    for (const auto& client : held) {
        EXPECT_EQ(client->readToEnd(), emptyResponse);
    }
    EXPECT_EQ(handled(), (std::vector<std::string>{"/card?a0", "/card?a1", "/card?desk", "/card?a2",
                                                   "/card?a3", "/card?a4"}));
    EXPECT_EQ(seen_->copy(seen_->refusals), (std::vector<std::string>{"a5 share full", "a6 share full"}));
    // Two refusals within the minute, one line.
    EXPECT_EQ(seen_->copy(seen_->logLines),
              std::vector<std::string>{"Refused 127.0.0.1: its share of the card queue is full"});
}

TEST_F(GuardedListener, WaitingRequestsAreToldWhenTheListenerStops) {
    CardQueuePolicy queue;
    queue.needsCardTurn = [](const HttpRequest& request) { return request.document == "/card"; };
    queue.endingResponse = [](const HttpRequest&) {
        HttpResponse response;
        response.statusCode = 503;
        response.statusText = "Service Unavailable";
        response.bodyText = "ending";
        return response;
    };
    listener_.setCardQueue(queue);
    listener_.start("127.0.0.1", 0);
    LoopbackClient running(listener_.port());
    running.send("GET /card?0 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return handled().size() == 1; }));
    LoopbackClient waiting(listener_.port());
    waiting.send("GET /card?1 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return listener_.cardOperationsWaiting() == 1; }));
    // stop() blocks this thread until the running handler ends, so the release needs a thread of
    // its own. It comes only after the waiting client has its whole answer, which shows that the
    // answer does not depend on the running request finishing.
    std::thread release([&] {
        // The stop waits for the running one; the waiting one is answered meanwhile.
        EXPECT_EQ(waiting.readToEnd(),
                  "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: text/html\r\n"
                  "Content-Length: 6\r\nServer: Indy/9.0.18\r\n\r\nending");
        seen_->release();
    });
    listener_.stop();
    release.join();
    EXPECT_EQ(running.readToEnd(), emptyResponse);
    // The waiting request was answered by the queue's ending response and must not reach the
    // handler as well.
    EXPECT_EQ(handled(), std::vector<std::string>{"/card?0"});
}

}  // namespace
}  // namespace roomcard
