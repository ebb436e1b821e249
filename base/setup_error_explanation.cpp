/*
 * Turns the facts of a failed serial port or HTTP listener into advice for a person, and joins
 * such advice to the program's own message. The wording follows the system named in the facts, not
 * the build, so one build can produce both. Each wording then switches on the kind of failure and
 * fills in the fields that kind needs. Nothing here probes the device or the network and no state
 * is kept, so the text is only as accurate as the fields the caller filled.
 */
#include "base/setup_error_explanation.h"

namespace roomcard {
namespace {

// Gives only the remedy; posixExplanation puts the path and the system's reason in front of it.
// The listen kinds return before this is called, so the default branch serves portFailed.
std::string posixPortFix(const SetupErrorFacts& facts) {
    switch (facts.kind) {
        case SetupErrorKind::portMissing:
            return "link the encoder's device into the ports folder " + facts.portsFolder +
                   " (ln -sf /dev/serial/by-id/<device> " + facts.portsFolder +
                   "/COM<n>) or choose another port";
        case SetupErrorKind::portDenied:
            // Group membership is taken up at login, so the usermod alone does not change the
            // running session.
            return "add the user to the dialout group (sudo usermod -aG dialout $USER) and log in again";
        case SetupErrorKind::portBusy:
            return "another program holds it: fuser -v " + facts.path + " names it";
        default:
            return "check the device and the cable";
    }
}

std::string posixExplanation(const SetupErrorFacts& facts) {
    switch (facts.kind) {
        case SetupErrorKind::listenPortDenied:
            return "HTTP port " + std::to_string(facts.listenPort) + " could not be served: " + facts.reason +
                   "; the system keeps it from this user (sysctl net.ipv4.ip_unprivileged_port_start shows "
                   "the "
                   "first port anyone may serve)";
        case SetupErrorKind::listenAddressUnavailable:
            return "HTTP port " + std::to_string(facts.listenPort) +
                   " could not be served: " + facts.listenAddress +
                   " is not an address of this computer (ip -4 addr lists them); store another with "
                   "--listen ADDRESS";
        case SetupErrorKind::listenPortTaken:
        case SetupErrorKind::listenFailed:
            return "HTTP port " + std::to_string(facts.listenPort) +
                   " could not be served; another bridge or program may hold it (ss -ltnp 'sport = :" +
                   std::to_string(facts.listenPort) + "' names it)";
        // The port kinds leave the switch here and share the text built below.
        default:
            break;
    }
    std::string explanation = facts.path;
    // The target is shown only when it adds something: path "/p/COM3", target "/dev/ttyUSB0" and
    // reason "Permission denied" begin "/p/COM3 -> /dev/ttyUSB0: Permission denied; ", while an
    // empty or equal target leaves just the path.
    if (!facts.target.empty() && facts.target != facts.path) {
        explanation += " -> " + facts.target;
    }
    return explanation + ": " + facts.reason + "; " + posixPortFix(facts);
}

std::string windowsExplanation(const SetupErrorFacts& facts) {
    const std::string port = "HTTP port " + std::to_string(facts.listenPort);
    switch (facts.kind) {
        case SetupErrorKind::portMissing:
            return facts.device + " does not exist on this PC; Device Manager lists the encoder's port";
        case SetupErrorKind::portDenied:
            // Windows opens a COM port for one program at a time and refuses every other.
            return "another program holds " + facts.device +
                   ": usually the encoder maker's own program, a terminal program (PuTTY, Tera Term), a "
                   "modem or phone-sync tool, or a second RoomCard Bridge; end it, or choose another port";
        case SetupErrorKind::portBusy:
            return facts.device + " is busy (" + facts.reason +
                   "); its driver is still at work: try again in a moment, or plug a USB adapter in again";
        case SetupErrorKind::portFailed:
            return facts.device + ": " + facts.reason + "; check the device and the cable";
        case SetupErrorKind::listenPortTaken:
        case SetupErrorKind::listenFailed:
            return port +
                   " could not be served; another bridge or program may hold it (netstat -ano | findstr :" +
                   std::to_string(facts.listenPort) +
                   " names its process id, which Task Manager's Details tab lists)";
        case SetupErrorKind::listenPortDenied:
            return port +
                   " could not be served: Windows refuses it; another program holds it exclusively, or it is "
                   "reserved (netsh interface ipv4 show excludedportrange protocol=tcp lists reserved ports)";
        case SetupErrorKind::listenAddressUnavailable:
            return port + " could not be served: " + facts.listenAddress +
                   " is not an address of this PC (ipconfig lists them); store another with --listen ADDRESS";
    }
    // Every enumerator returns above, so only a value outside the enum gets here. Leaving out a
    // default lets the compiler warn when a new kind has no case.
    return facts.reason;
}

}  // namespace

std::string explainSetupError(const SetupErrorFacts& facts) {
    return facts.system == DeskSystem::windows ? windowsExplanation(facts) : posixExplanation(facts);
}

std::string messageWithExplanation(const std::string& message, const std::string& explanation) {
    std::string text = message;
    // The empty test must come first, since back() on an empty string is undefined; an empty
    // message becomes a lone ".".
    if (text.empty() || text.back() != '.') {
        text.push_back('.');
    }
    if (explanation.empty()) {
        return text;
    }
    text += "\n\n" + explanation;
    // Both parts end in exactly one added period at most: "Port lost" with "check the cable" gives
    // "Port lost.", a blank line, then "check the cable.".
    if (text.back() != '.') {
        text.push_back('.');
    }
    return text;
}

}  // namespace roomcard
