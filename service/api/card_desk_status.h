#pragma once

#include <cstddef>
#include <optional>

#include "service/api/card_api_desk.h"
#include "service/api/card_operation_record.h"

namespace roomcard {

/// The card desk as `/api/v1/status` tells it, and as the tray shows it: one reading of the
/// encoder's port, the card operations running and waiting, and the last one that ended.
struct CardDeskStatus {
    EncoderPresence encoder;
    bool cardOperationRunning = false;
    std::size_t cardOperationsWaiting = 0;
    std::optional<CardOperationRecord> lastOperation;
};

/// Reads the desk's part of the status (never opening the port) beside `lastOperation`; any thread.
CardDeskStatus readCardDeskStatus(const CardApiDesk& desk, std::optional<CardOperationRecord> lastOperation);

}  // namespace roomcard
