#pragma once

#include <optional>
#include <string>

namespace roomcard::testing {

/// A session manager that speaks the X session management protocol (XSMP) to one client, as a
/// desktop's logout does: it takes the client's registration, asks it to save itself for the
/// end of the session, grants the interaction it asks for and tells it the session's outcome.
///
/// Threads: the test's thread only. Nothing runs in the background: pump() handles what the
/// client sent so far, and the tests call it while they poll for a condition.
class XsmpSessionManager {
public:
    XsmpSessionManager();
    ~XsmpSessionManager();

    XsmpSessionManager(const XsmpSessionManager&) = delete;
    XsmpSessionManager& operator=(const XsmpSessionManager&) = delete;

    /// The SESSION_MANAGER value that brings a client to this manager.
    const std::string& address() const { return address_; }

    /// Accepts connections and handles the client's messages that have arrived, without waiting.
    void pump();

    /// True once the client has registered.
    bool registered() const { return client_ != nullptr && registered_; }

    /// The end of the session: a global save with shutdown. `interactionAllowed` is false for an
    /// end that allows no dialog with the user (interact style None).
    void requestSessionEnd(bool interactionAllowed);

    /// True once the client asked to interact; the manager grants it at once.
    bool interactionRequested() const { return interactionRequested_; }
    /// The client's answer when its interaction ended: true when it cancelled the shutdown.
    std::optional<bool> cancelledShutdown() const { return cancelledShutdown_; }
    /// True once the client reported its save done.
    bool saveDone() const { return saveDone_; }

    /// The session goes on after all (a client cancelled) or ends for good (Die).
    void cancelSessionEnd();
    void die();

    /// True once the client closed its connection.
    bool clientGone() const { return clientGone_; }

private:
    struct Callbacks;

    void* listenObjects_ = nullptr;
    int listenCount_ = 0;
    std::string address_;
    void* connection_ = nullptr;  // IceConn
    void* client_ = nullptr;      // SmsConn
    bool registered_ = false;
    bool interactionRequested_ = false;
    std::optional<bool> cancelledShutdown_;
    bool saveDone_ = false;
    bool clientGone_ = false;
};

}  // namespace roomcard::testing
