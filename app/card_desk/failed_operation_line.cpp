#include "app/card_desk/failed_operation_line.h"

#include <stdexcept>

#include "base/clerk_language.h"
#include "base/port_lost_error.h"
#include "encoder/encoder_port.h"
#include "encoder/serial_device.h"
#include "service/api/journal_unavailable_error.h"

namespace roomcard {
namespace {

ClerkTextId pick(CardOperationKind operation, ClerkTextId read, ClerkTextId write) {
    return operation == CardOperationKind::read ? read : write;
}

/// A port that did not open: missing, held by another program, or failing otherwise. Whether
/// another program holds it reads differently on each system: Linux says busy, Windows denies.
ClerkTextId openFailureText(CardOperationKind operation, const SetupErrorFacts& facts) {
    if (facts.kind == SetupErrorKind::portMissing) {
        return pick(operation, ClerkTextId::readDeviceMissing, ClerkTextId::writeDeviceMissing);
    }
    const bool held = facts.system == DeskSystem::windows ? facts.kind == SetupErrorKind::portDenied
                                                          : facts.kind == SetupErrorKind::portBusy;
    if (held) {
        return pick(operation, ClerkTextId::readPortHeld, ClerkTextId::writePortHeld);
    }
    return pick(operation, ClerkTextId::readPortFailed, ClerkTextId::writePortFailed);
}

}  // namespace

std::string clerkOperationLine(std::string_view room, ClerkTextId text,
                               std::initializer_list<std::string_view> values) {
    // A room the fields hold only in part keeps its mask's blanks; the line shows the digits.
    const auto first = room.find_first_not_of(' ');
    room = first == std::string_view::npos ? std::string_view()
                                           : room.substr(first, room.find_last_not_of(' ') + 1 - first);
    std::string line;
    if (!room.empty()) {
        line.append(room).push_back(' ');
    }
    return line + windowText(text, values);
}

std::optional<std::string> failedOperationLine(CardOperationKind operation, std::string_view room,
                                               std::uint16_t comNumber, const std::exception_ptr& failure,
                                               bool commandSent, bool replied) {
    if (!failure) {
        if (replied) {
            return std::nullopt;
        }
        // A write the encoder did not answer may still have been written: the card tells.
        return clerkOperationLine(room, pick(operation, ClerkTextId::readNoReply, ClerkTextId::writeNoReply));
    }
    const std::string port = "COM" + std::to_string(comNumber);
    try {
        std::rethrow_exception(failure);
    } catch (const NoPortChosenError&) {
        return clerkOperationLine(room, pick(operation, ClerkTextId::readNoPort, ClerkTextId::writeNoPort));
    } catch (const DeviceOpenError& e) {
        return clerkOperationLine(room, openFailureText(operation, e.facts()), {port});
    } catch (const PortLostError&) {
        return clerkOperationLine(room,
                                  pick(operation, ClerkTextId::readPortLost, ClerkTextId::writePortLost));
    } catch (const JournalUnavailableError&) {
        return clerkOperationLine(room, ClerkTextId::writeJournalUnavailable);
    } catch (const std::exception& e) {
        if (operation == CardOperationKind::read) {
            return clerkOperationLine(room, ClerkTextId::readNotDone, {e.what()});
        }
        return clerkOperationLine(
            room, commandSent ? ClerkTextId::writeNotConfirmed : ClerkTextId::writeNotDone, {e.what()});
    } catch (...) {
        return clerkOperationLine(room, pick(operation, ClerkTextId::readNotDone, ClerkTextId::writeNotDone),
                                  {"unknown error"});
    }
}

ClerkTextId clientLeftText(CardOperationKind operation) {
    return pick(operation, ClerkTextId::readClientLeft, ClerkTextId::writeClientLeft);
}

}  // namespace roomcard
