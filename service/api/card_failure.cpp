#include "service/api/card_failure.h"

#include <stdexcept>

#include "base/card_turn.h"
#include "base/port_lost_error.h"
#include "service/api/journal_unavailable_error.h"

namespace roomcard {

CardFailure classifyCardFailure(const std::exception_ptr& error, bool commandSent) {
    try {
        std::rethrow_exception(error);
    } catch (const JournalUnavailableError& e) {
        return {ApiOutcome::JournalUnavailable, e.what()};
    } catch (const CardTurn::Closed&) {
        return {ApiOutcome::Ending, "The program is ending; the card operation was not started."};
    } catch (const PortLostError& e) {
        return {ApiOutcome::PortLost, e.what()};
    } catch (const std::invalid_argument& e) {
        // A card record the write frame refuses: the stored card fields are at fault.
        return {ApiOutcome::InternalError, e.what()};
    } catch (const std::exception& e) {
        // Failing before the first command means the port never opened: no device, a device
        // held by another program, or no port chosen. The text is the port's own.
        return {commandSent ? ApiOutcome::InternalError : ApiOutcome::PortUnavailable, e.what()};
    } catch (...) {
        return {ApiOutcome::InternalError, "Unknown error in the card operation"};
    }
}

}  // namespace roomcard
