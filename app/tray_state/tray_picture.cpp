#include "app/tray_state/tray_picture.h"

#include <chrono>
#include <cstdio>

namespace roomcard {

namespace {

// "·" in Big5, in both languages: the views decode every tooltip as Big5.
constexpr std::string_view separator = " \xA1P ";

std::string portPart(const EncoderPresence& encoder, TrayLanguage language) {
    if (!encoder.comPort) {
        return std::string(trayText(TrayText::NoPortChosen, language));
    }
    std::string part = "COM" + std::to_string(*encoder.comPort);
    if (!encoder.present) {
        part += " ";
        part += trayText(TrayText::NoDevice, language);
    }
    return part;
}

}  // namespace

bool operationAnswered(const CardOperationRecord& record) {
    return record.outcome == "replied";
}

std::string_view operationWord(const CardOperationRecord& record, TrayLanguage language) {
    return trayText(record.operation == "write" ? TrayText::Write : TrayText::Read, language);
}

std::string_view outcomeWord(const CardOperationRecord& record, TrayLanguage language) {
    if (operationAnswered(record)) {
        return trayText(TrayText::Done, language);
    }
    // Not "failed": the card may well be written, and a clerk told otherwise makes a second key.
    return trayText(record.outcome == "no_reply" ? TrayText::NotConfirmed : TrayText::Failed, language);
}

TrayPicture trayPicture(const CardDeskStatus& status, TrayLanguage language,
                        const std::function<std::tm(std::time_t)>& localTime) {
    TrayPicture picture;
    const auto& last = status.lastOperation;
    if (status.cardOperationRunning) {
        picture.icon = TrayIconKind::Running;
    } else if (!status.encoder.comPort || !status.encoder.present || (last && !operationAnswered(*last))) {
        picture.icon = TrayIconKind::Trouble;
    }

    picture.tooltip = portPart(status.encoder, language);
    if (last) {
        const std::tm local = localTime(std::chrono::system_clock::to_time_t(last->time));
        char clock[8];
        std::snprintf(clock, sizeof clock, "%02d:%02d", local.tm_hour % 100, local.tm_min % 100);
        picture.tooltip += separator;
        picture.tooltip += clock;
        picture.tooltip += " ";
        picture.tooltip += operationWord(*last, language);
        if (last->room && !last->room->empty()) {
            picture.tooltip += " " + *last->room;
        }
        picture.tooltip += " ";
        picture.tooltip += outcomeWord(*last, language);
    }
    picture.tooltip += separator;
    picture.tooltip += std::to_string(status.cardOperationsWaiting) + " ";
    picture.tooltip += trayText(TrayText::Waiting, language);
    return picture;
}

}  // namespace roomcard
