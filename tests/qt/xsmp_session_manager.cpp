/*
 * Plays the session manager's side of XSMP for one client, on top of the ICE and SM libraries. The
 * constructor opens the listening sockets and composes the address; pump() then accepts a
 * connection and feeds its input to the libraries, which call back into Callbacks. The callbacks
 * answer the client where the protocol wants an answer and record what happened in the manager's
 * flags, which the tests read between pumps. A client has to have connected through pump() before
 * requestSessionEnd(), cancelSessionEnd() or die() may be called, since they use its connection
 * unchecked.
 */
#include "tests/qt/xsmp_session_manager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>

#include <cstdlib>
#include <stdexcept>

namespace roomcard::testing {

/// The protocol library's callbacks; their manager data is the XsmpSessionManager.
struct XsmpSessionManager::Callbacks {
    static XsmpSessionManager& self(SmPointer data) { return *static_cast<XsmpSessionManager*>(data); }

    // Runs inside pump() when a client has set up XSMP on its connection. The mask has to name
    // each callback that is filled in below, and each one gets the same manager pointer as its
    // data.
    static Status newClient(SmsConn conn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                            char** /*failureReason*/) {
        self(data).client_ = conn;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
                SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        callbacks->register_client = {registerClient, data};
        callbacks->interact_request = {interactRequest, data};
        callbacks->interact_done = {interactDone, data};
        callbacks->save_yourself_request = {saveYourselfRequest, data};
        callbacks->save_yourself_phase2_request = {saveYourselfPhase2Request, data};
        callbacks->save_yourself_done = {saveYourselfDone, data};
        callbacks->close_connection = {closeConnection, data};
        callbacks->set_properties = {setProperties, data};
        callbacks->delete_properties = {deleteProperties, data};
        callbacks->get_properties = {getProperties, data};
        // A nonzero status accepts the client.
        return 1;
    }

    // Each registration is accepted under a newly generated id; an id from an earlier session is
    // freed without being looked at.
    static Status registerClient(SmsConn conn, SmPointer data, char* previousId) {
        char* id = SmsGenerateClientID(conn);
        // A writable array, because the reply function takes a plain char pointer. It serves only
        // when the library cannot generate an id.
        static char fallback[] = "1roomcard-test-client";
        SmsRegisterClientReply(conn, id != nullptr ? id : fallback);
        std::free(id);
        std::free(previousId);
        self(data).registered_ = true;
        return 1;
    }

    static void interactRequest(SmsConn conn, SmPointer data, int /*dialogType*/) {
        self(data).interactionRequested_ = true;
        // With a single client there is nobody to queue behind, so the permission goes out
        // straight away.
        SmsInteract(conn);
    }

    // This is the only place that fills the optional, so an empty value means that no interaction
    // has ended since the last request.
    static void interactDone(SmsConn, SmPointer data, Bool cancelShutdown) {
        self(data).cancelledShutdown_ = cancelShutdown != 0;
    }

    // A save that the client itself asks for is ignored; saves start from requestSessionEnd()
    // alone.
    static void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
    // Phase 2 normally waits until the other clients have finished phase 1. Here there are no
    // others, so it starts at once.
    static void saveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

    static void saveYourselfDone(SmsConn, SmPointer data, Bool /*success*/) { self(data).saveDone_ = true; }

    static void closeConnection(SmsConn conn, SmPointer data, int count, char** reasons) {
        SmFreeReasons(count, reasons);
        // The ICE connection must be fetched before SmsCleanUp(), which frees the `conn` it is
        // read from.
        IceConn ice = SmsGetIceConnection(conn);
        SmsCleanUp(conn);
        // Without negotiation the close takes effect at once instead of asking the other side
        // first.
        IceSetShutdownNegotiation(ice, False);
        IceCloseConnection(ice);
        XsmpSessionManager& manager = self(data);
        // Both handles are dead from here on. Clearing them ends the loop in pump() and keeps the
        // destructor from freeing them a second time.
        manager.client_ = nullptr;
        manager.connection_ = nullptr;
        manager.clientGone_ = true;
    }

    // The callback owns the properties and the array that holds them. Nothing is stored, so both
    // are freed, the elements first.
    static void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
        for (int i = 0; i < count; ++i) {
            SmFreeProperty(properties[i]);
        }
        std::free(properties);
    }

    static void deleteProperties(SmsConn, SmPointer, int count, char** names) {
        for (int i = 0; i < count; ++i) {
            std::free(names[i]);
        }
        std::free(names);
    }

    // Matches setProperties(), which keeps nothing: the client is told that it has no properties.
    static void getProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

    /// Any local client may connect: the test's own X server has no other users.
    static Bool anyHost(char* /*hostName*/) { return True; }
};

XsmpSessionManager::XsmpSessionManager() {
    char error[256] = {};
    // The libraries keep `this` as the callbacks' data, so the manager must stay at its address
    // while clients can connect.
    if (SmsInitialize("roomcard-tests", "1.0", Callbacks::newClient, this, Callbacks::anyHost, sizeof error,
                      error) == 0) {
        throw std::runtime_error(std::string("SmsInitialize: ") + error);
    }
    IceListenObj* objects = nullptr;
    if (IceListenForConnections(&listenCount_, &objects, sizeof error, error) == 0) {
        throw std::runtime_error(std::string("IceListenForConnections: ") + error);
    }
    listenObjects_ = objects;
    for (int i = 0; i < listenCount_; ++i) {
        IceSetHostBasedAuthProc(objects[i], Callbacks::anyHost);
    }
    // The id list is allocated by the library with malloc, so it is copied into address_ and then
    // freed.
    char* ids = IceComposeNetworkIdList(listenCount_, objects);
    address_ = ids;
    std::free(ids);
}

XsmpSessionManager::~XsmpSessionManager() {
    // The XSMP layer goes first because it sits on the ICE connection that is closed next.
    if (client_ != nullptr) {
        SmsCleanUp(static_cast<SmsConn>(client_));
    }
    if (connection_ != nullptr) {
        IceSetShutdownNegotiation(static_cast<IceConn>(connection_), False);
        IceCloseConnection(static_cast<IceConn>(connection_));
    }
    IceFreeListenObjs(listenCount_, static_cast<IceListenObj*>(listenObjects_));
}

void XsmpSessionManager::pump() {
    auto* objects = static_cast<IceListenObj*>(listenObjects_);
    // Stops as soon as there is a connection, so a second client stays unaccepted while the first
    // is connected.
    for (int i = 0; i < listenCount_ && connection_ == nullptr; ++i) {
        pollfd listening{IceGetListenConnectionNumber(objects[i]), POLLIN, 0};
        if (poll(&listening, 1, 0) > 0) {
            IceAcceptStatus status{};
            IceConn accepted = IceAcceptConnection(objects[i], &status);
            if (accepted != nullptr && status == IceAcceptSuccess) {
                connection_ = accepted;
            }
        }
    }
    // The connection's set-up and every later message arrive as input on its descriptor.
    while (connection_ != nullptr) {
        // Read again on each turn, because a callback run by IceProcessMessages() may have cleared
        // connection_.
        auto* ice = static_cast<IceConn>(connection_);
        pollfd input{IceConnectionNumber(ice), POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) {
            break;
        }
        const IceProcessMessagesStatus status = IceProcessMessages(ice, nullptr, nullptr);
        if (status == IceProcessMessagesConnectionClosed) {
            // The client's CloseConnection was handled, and the connection freed, on the way.
            connection_ = nullptr;
            client_ = nullptr;
            clientGone_ = true;
        } else if (status == IceProcessMessagesIOError && connection_ != nullptr) {
            if (client_ != nullptr) {
                SmsCleanUp(static_cast<SmsConn>(client_));
                client_ = nullptr;
            }
            IceSetShutdownNegotiation(ice, False);
            IceCloseConnection(ice);
            connection_ = nullptr;
            clientGone_ = true;
        }
    }
}

void XsmpSessionManager::requestSessionEnd(bool interactionAllowed) {
    // The answers of an earlier request are wiped first, so that what the tests read afterwards
    // belongs to this one.
    interactionRequested_ = false;
    cancelledShutdown_.reset();
    saveDone_ = false;
    // The True announces a shutdown and the last False says that the save need not be a fast one.
    SmsSaveYourself(static_cast<SmsConn>(client_), SmSaveBoth, True,
                    interactionAllowed ? SmInteractStyleAny : SmInteractStyleNone, False);
}

void XsmpSessionManager::cancelSessionEnd() {
    SmsShutdownCancelled(static_cast<SmsConn>(client_));
}

void XsmpSessionManager::die() {
    SmsDie(static_cast<SmsConn>(client_));
}

}  // namespace roomcard::testing
