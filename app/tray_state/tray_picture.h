#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "base/clerk_texts.h"
#include "service/api/card_desk_status.h"
#include "service/api/card_operation_record.h"

namespace roomcard {

/// Which icon the tray shows.
enum class TrayIconKind {
    Ready,    ///< the program's own icon: the device is there and the last operation was answered
    Running,  ///< a card operation is running
    Trouble,  ///< no port chosen, its device missing, or the last operation not answered
};

/// What the tray shows: its icon and its tooltip (Big5 or ASCII, as the core's texts are).
struct TrayPicture {
    TrayIconKind icon = TrayIconKind::Ready;
    std::string tooltip;

    bool operator==(const TrayPicture&) const = default;
};

/// True when `record` ended with the encoder's answer.
bool operationAnswered(const CardOperationRecord& record);

/// "write" or "read", in `language`.
std::string operationWord(const CardOperationRecord& record, ClerkLanguage language);
/// The outcome in a word or two: done, not confirmed (no answer: the card may be written all the
/// same) or failed, in `language`.
std::string outcomeWord(const CardOperationRecord& record, ClerkLanguage language);

/// The tray's icon and tooltip for `status`, e.g. "COM2 · 14:02 write 0312 done · 0 waiting";
/// `localTime` breaks the last operation's time down in the local time zone.
TrayPicture trayPicture(const CardDeskStatus& status, ClerkLanguage language,
                        const std::function<std::tm(std::time_t)>& localTime);

}  // namespace roomcard
