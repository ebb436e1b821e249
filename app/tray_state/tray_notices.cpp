/*
 * Turns a failed card operation into a notification, or into nothing when it does not earn one.
 * Records that never qualify are dropped before the clock is read, so they do not use up the
 * spacing between notices.
 */
#include "app/tray_state/tray_notices.h"

#include "app/tray_state/tray_picture.h"

namespace roomcard {

namespace {

// An outcome not named here gets the general advice, so a new outcome string still yields a
// complete notice.
ClerkTextId adviceFor(const CardOperationRecord& record) {
    if (record.outcome == "no_reply") {
        return ClerkTextId::trayNoReplyAdvice;
    }
    if (record.outcome == "port_unavailable") {
        return ClerkTextId::trayPortMissingAdvice;
    }
    if (record.outcome == "port_lost") {
        return ClerkTextId::trayPortLostAdvice;
    }
    return ClerkTextId::trayOtherFailureAdvice;
}

}  // namespace

std::optional<TrayNotice> TrayNotices::noticeFor(const CardOperationRecord& record, ClerkLanguage language) {
    if (record.source == OperationSourceKind::Operator || operationAnswered(record) ||
        record.outcome == "started") {
        return std::nullopt;
    }
    const auto now = clock_.now();
    if (lastShown_ && now - *lastShown_ < spacing_) {
        return std::nullopt;
    }
    // Set only when a notice is given, so suppressed failures do not prolong the silence. With 30
    // s spacing, failures at 0, 10, 29 and 31 s give notices at 0 and 31 s.
    lastShown_ = now;
    // The room first: the clerk looks for the guest's card by it. "0312 write not confirmed: ...".
    const std::string room = record.room && !record.room->empty() ? *record.room + " " : "";
    const auto big5 = TextEncoding::big5;
    std::string text = clerkText(ClerkTextId::trayNotice, language, big5,
                                 {room, operationWord(record, language), outcomeWord(record, language),
                                  clerkText(adviceFor(record), language, big5)});
    return TrayNotice{clerkText(ClerkTextId::trayNoticeTitle, language, big5), std::move(text)};
}

}  // namespace roomcard
