/*
 * Builds the tray's icon and tooltip from a snapshot of the desk's status, without keeping state
 * of its own. The tooltip is joined from the port, the last operation if there is one, and the
 * number waiting. The words for an operation and its outcome are separate functions because the
 * notifications use them too, so both places describe a record alike.
 */
#include "app/tray_state/tray_picture.h"

#include <chrono>
#include <cstdio>

namespace roomcard {

namespace {

// "·" in Big5, in both languages: the views decode every tooltip as Big5.
constexpr std::string_view separator = " \xA1P ";

std::string trayText(ClerkTextId id, ClerkLanguage language,
                     std::initializer_list<std::string_view> values = {}) {
    return clerkText(id, language, TextEncoding::big5, values);
}

std::string portPart(const EncoderPresence& encoder, ClerkLanguage language) {
    // This test comes first because the port number is dereferenced below.
    if (!encoder.comPort) {
        return trayText(ClerkTextId::trayNoPortChosen, language);
    }
    const std::string port = "COM" + std::to_string(*encoder.comPort);
    return encoder.present ? port : trayText(ClerkTextId::trayNoDevice, language, {port});
}

}  // namespace

bool operationAnswered(const CardOperationRecord& record) {
    return record.outcome == "replied";
}

std::string operationWord(const CardOperationRecord& record, ClerkLanguage language) {
    // Any operation other than "write" is worded as a read.
    return trayText(record.operation == "write" ? ClerkTextId::trayWrite : ClerkTextId::trayRead, language);
}

std::string outcomeWord(const CardOperationRecord& record, ClerkLanguage language) {
    if (operationAnswered(record)) {
        return trayText(ClerkTextId::trayDone, language);
    }
    // Not "failed": the card may well be written, and a clerk told otherwise makes a second key.
    return trayText(record.outcome == "no_reply" ? ClerkTextId::trayNotConfirmed : ClerkTextId::trayFailed,
                    language);
}

TrayPicture trayPicture(const CardDeskStatus& status, ClerkLanguage language,
                        const std::function<std::tm(std::time_t)>& localTime) {
    TrayPicture picture;
    const auto& last = status.lastOperation;
    // Running is tested first, so a new operation hides the trouble left by the one before it;
    // once it ends, its own outcome decides. Without any earlier operation, a present device is
    // enough for Ready.
    if (status.cardOperationRunning) {
        picture.icon = TrayIconKind::Running;
    } else if (!status.encoder.comPort || !status.encoder.present || (last && !operationAnswered(*last))) {
        picture.icon = TrayIconKind::Trouble;
    }

    picture.tooltip = portPart(status.encoder, language);
    if (last) {
        const std::tm local = localTime(std::chrono::system_clock::to_time_t(last->time));
        char clock[8];
        // The remainders limit each part to two digits, or three characters with a minus sign, so
        // even "-99:-99" and its final zero fit the 8 bytes.
        std::snprintf(clock, sizeof clock, "%02d:%02d", local.tm_hour % 100, local.tm_min % 100);
        picture.tooltip += separator;
        picture.tooltip += clock;
        picture.tooltip += " ";
        picture.tooltip += operationWord(*last, language);
        // A missing or empty room adds nothing, not even its blank, so the tooltip shows no double
        // space.
        if (last->room && !last->room->empty()) {
            picture.tooltip += " " + *last->room;
        }
        picture.tooltip += " ";
        picture.tooltip += outcomeWord(*last, language);
    }
    picture.tooltip += separator;
    // Added even when nothing waits, so the tooltip ends with a count of 0 then.
    picture.tooltip +=
        trayText(ClerkTextId::trayWaiting, language, {std::to_string(status.cardOperationsWaiting)});
    return picture;
}

}  // namespace roomcard
