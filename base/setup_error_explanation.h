#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/clerk_texts.h"

namespace roomcard {

/// The systems a desk runs the bridge on; each explanation names the system's own tools.
enum class DeskSystem { posix, windows };

/// The system this build runs on.
DeskSystem thisDeskSystem();

/// A failure in a desk's setup, as the layer that met it classifies the system's error code.
enum class SetupErrorKind {
    portMissing,               ///< the COM port's device does not exist
    portDenied,                ///< the system refuses the port (Windows: another program holds it)
    portBusy,                  ///< the port is held or busy
    portFailed,                ///< any other failure of the port
    listenPortTaken,           ///< the HTTP port is in use
    listenPortDenied,          ///< the system refuses the HTTP port
    listenAddressUnavailable,  ///< the listen address is not one of this computer's
    listenFailed,              ///< any other failure to serve HTTP
};

/// What the layer knows about the failure; the explanation picks what its kind needs.
struct SetupErrorFacts {
    SetupErrorKind kind = SetupErrorKind::portFailed;
    DeskSystem system = DeskSystem::posix;
    std::string device;       ///< the port's name, such as "COM3"
    std::string path;         ///< what was opened, such as "/dev/ttyS2" or "\\.\COM3"
    std::string target;       ///< where a link at `path` leads, when it is one
    std::string reason;       ///< the system's own text for its error
    std::string portsFolder;  ///< Linux: the folder of COM<n> links
    std::string listenAddress;
    std::uint16_t listenPort = 0;
};

/// The explanation for whoever set the desk up: what failed and what usually mends it, in the
/// words and with the tools of the desk's system, in the run's language (clerkLanguage()) and
/// in `encoding`. The program's own message (an HTTP body, the error box's first line) stays as
/// it is; this goes next to it.
std::string explainSetupError(const SetupErrorFacts& facts, TextEncoding encoding = TextEncoding::utf8);

/// An error with an explanation for whoever set the desk up. what() is the program's own
/// message, the text passed on to clients; the explanation goes next to it on standard error and
/// below it in the error box, made from the facts when it is shown.
class ExplainedError : public std::runtime_error {
public:
    ExplainedError(const std::string& message, SetupErrorFacts facts)
        : std::runtime_error(message), facts_(std::move(facts)) {}
    const SetupErrorFacts& facts() const { return facts_; }
    /// As the window shows it: Big5.
    std::string explanation() const;
    /// As standard error takes it: in the terminal's encoding.
    std::string terminalExplanation() const;

private:
    SetupErrorFacts facts_;
};

/// An error box's text: the message as a sentence, then the explanation below it, ended as a
/// sentence of the run's language.
std::string messageWithExplanation(const std::string& message, const std::string& explanation);

}  // namespace roomcard
