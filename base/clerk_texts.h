#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace roomcard {

/// The languages the bridge speaks to a clerk in. Captions, port errors, HTTP bodies and other
/// texts that callers and stored files rely on are not among these texts and never change.
enum class ClerkLanguage { english, chinese };

/// The bytes a text goes out in: Big5 (code page 950) like every text of the core, for the
/// window and the activity log; or UTF-8, for a terminal that takes it.
enum class TextEncoding { big5, utf8 };

/// Every text of the bridge's own that a clerk reads, in the order of the catalogue. %1, %2, %3
/// stand for the values a text is given.
enum class ClerkTextId {
    // What usually mends a failed setup: next to the port's or the listener's own message.
    setupPosixPortMissing,
    setupPosixPortDenied,
    setupPosixPortBusy,
    setupPortFailed,
    setupPosixListenDenied,
    setupPosixListenAddress,
    setupPosixListenTaken,
    setupWindowsPortMissing,
    setupWindowsPortDenied,
    setupWindowsPortBusy,
    setupWindowsListenTaken,
    setupWindowsListenDenied,
    setupWindowsListenAddress,
    noPortChosen,
    // Activity-log lines of failed card operations, after the room.
    writeNoReply,
    readNoReply,
    writeDeviceMissing,
    readDeviceMissing,
    writePortHeld,
    readPortHeld,
    writeNoPort,
    readNoPort,
    writePortFailed,
    readPortFailed,
    writePortLost,
    readPortLost,
    writeClientLeft,
    readClientLeft,
    writeJournalUnavailable,
    writeNotDone,
    writeNotConfirmed,
    readNotDone,
    // The tray's tooltip and notifications.
    trayWrite,
    trayRead,
    trayDone,
    trayNotConfirmed,
    trayFailed,
    trayWaiting,
    trayNoPortChosen,
    trayNoDevice,
    trayNotice,
    trayNoReplyAdvice,
    trayPortMissingAdvice,
    trayPortLostAdvice,
    trayOtherFailureAdvice,
    trayNoticeTitle,
};

/// One text in both languages. `chinese` is the UTF-8 form, `chineseBig5` the same text in Big5.
struct ClerkText {
    ClerkTextId id;
    std::string_view english;
    std::string_view chinese;
    std::string_view chineseBig5;
};

/// The catalogue: one entry per ClerkTextId, in its order.
std::span<const ClerkText> clerkTexts();

/// The text `id` in `language` and `encoding`, with %1, %2... replaced by `values` in order
/// (a value that is missing leaves its mark as it stands).
std::string clerkText(ClerkTextId id, ClerkLanguage language, TextEncoding encoding,
                      std::initializer_list<std::string_view> values = {});

}  // namespace roomcard
