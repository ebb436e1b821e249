#include "base/setup_error_explanation.h"

#include "base/clerk_language.h"

namespace roomcard {
namespace {

std::string posixExplanation(const SetupErrorFacts& facts, ClerkLanguage language, TextEncoding encoding) {
    const auto text = [&](ClerkTextId id, std::initializer_list<std::string_view> values) {
        return clerkText(id, language, encoding, values);
    };
    const std::string port = std::to_string(facts.listenPort);
    switch (facts.kind) {
        case SetupErrorKind::listenPortDenied:
            return text(ClerkTextId::setupPosixListenDenied, {port, facts.reason});
        case SetupErrorKind::listenAddressUnavailable:
            return text(ClerkTextId::setupPosixListenAddress, {port, facts.listenAddress});
        case SetupErrorKind::listenPortTaken:
        case SetupErrorKind::listenFailed:
            return text(ClerkTextId::setupPosixListenTaken, {port});
        default:
            break;
    }
    std::string device = facts.path;
    if (!facts.target.empty() && facts.target != facts.path) {
        device += " -> " + facts.target;
    }
    switch (facts.kind) {
        case SetupErrorKind::portMissing:
            return text(ClerkTextId::setupPosixPortMissing, {device, facts.reason, facts.portsFolder});
        case SetupErrorKind::portDenied:
            return text(ClerkTextId::setupPosixPortDenied, {device, facts.reason});
        case SetupErrorKind::portBusy:
            return text(ClerkTextId::setupPosixPortBusy, {device, facts.reason, facts.path});
        default:
            return text(ClerkTextId::setupPortFailed, {device, facts.reason});
    }
}

std::string windowsExplanation(const SetupErrorFacts& facts, ClerkLanguage language, TextEncoding encoding) {
    const auto text = [&](ClerkTextId id, std::initializer_list<std::string_view> values) {
        return clerkText(id, language, encoding, values);
    };
    const std::string port = std::to_string(facts.listenPort);
    switch (facts.kind) {
        case SetupErrorKind::portMissing:
            return text(ClerkTextId::setupWindowsPortMissing, {facts.device});
        case SetupErrorKind::portDenied:
            // Windows opens a COM port for one program at a time and refuses every other.
            return text(ClerkTextId::setupWindowsPortDenied, {facts.device});
        case SetupErrorKind::portBusy:
            return text(ClerkTextId::setupWindowsPortBusy, {facts.device, facts.reason});
        case SetupErrorKind::portFailed:
            return text(ClerkTextId::setupPortFailed, {facts.device, facts.reason});
        case SetupErrorKind::listenPortTaken:
        case SetupErrorKind::listenFailed:
            return text(ClerkTextId::setupWindowsListenTaken, {port});
        case SetupErrorKind::listenPortDenied:
            return text(ClerkTextId::setupWindowsListenDenied, {port});
        case SetupErrorKind::listenAddressUnavailable:
            return text(ClerkTextId::setupWindowsListenAddress, {port, facts.listenAddress});
    }
    return facts.reason;
}

}  // namespace

std::string explainSetupError(const SetupErrorFacts& facts, TextEncoding encoding) {
    const ClerkLanguage language = clerkLanguage();
    return facts.system == DeskSystem::windows ? windowsExplanation(facts, language, encoding)
                                               : posixExplanation(facts, language, encoding);
}

std::string ExplainedError::explanation() const {
    return explainSetupError(facts_, TextEncoding::big5);
}

std::string ExplainedError::terminalExplanation() const {
    return explainSetupError(facts_, terminalEncoding());
}

std::string messageWithExplanation(const std::string& message, const std::string& explanation) {
    std::string text = message;
    if (text.empty() || text.back() != '.') {
        text.push_back('.');
    }
    if (explanation.empty()) {
        return text;
    }
    text += "\n\n" + explanation;
    if (clerkLanguage() == ClerkLanguage::chinese) {
        // The explanation is Chinese in Big5 and ends with Big5's full stop (U+3002).
        text += "\xA1\x43";
    } else if (text.back() != '.') {
        text.push_back('.');
    }
    return text;
}

}  // namespace roomcard
