/*
 * Joins the desk's current readings with the caller's last operation.
 */
#include "service/api/card_desk_status.h"

namespace roomcard {

CardDeskStatus readCardDeskStatus(const CardApiDesk& desk, std::optional<CardOperationRecord> lastOperation) {
    // Filled by position, so this order must follow the fields of CardDeskStatus.
    return {desk.encoderPresence(), desk.cardOperationRunning(), desk.cardOperationsWaiting(),
            std::move(lastOperation)};
}

}  // namespace roomcard
