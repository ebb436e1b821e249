#include "app/tray_state/tray_notices.h"

#include "app/tray_state/tray_picture.h"

namespace roomcard {

namespace {

TrayText adviceFor(const CardOperationRecord& record) {
    if (record.outcome == "no_reply") {
        return TrayText::NoReplyAdvice;
    }
    if (record.outcome == "port_unavailable") {
        return TrayText::PortMissingAdvice;
    }
    if (record.outcome == "port_lost") {
        return TrayText::PortLostAdvice;
    }
    return TrayText::OtherFailureAdvice;
}

}  // namespace

std::optional<TrayNotice> TrayNotices::noticeFor(const CardOperationRecord& record, TrayLanguage language) {
    if (record.source == OperationSourceKind::Operator || operationAnswered(record) ||
        record.outcome == "started") {
        return std::nullopt;
    }
    const auto now = clock_.now();
    if (lastShown_ && now - *lastShown_ < spacing_) {
        return std::nullopt;
    }
    lastShown_ = now;
    // The room first: the clerk looks for the guest's card by it. "0312 write not confirmed: ...".
    std::string text;
    if (record.room && !record.room->empty()) {
        text = *record.room + " ";
    }
    const bool chinese = language == TrayLanguage::TraditionalChinese;
    text += operationWord(record, language);
    // Chinese sets the words side by side: "0312 寫卡未確認：...".
    text += chinese ? "" : " ";
    text += outcomeWord(record, language);
    text += chinese ? "\xA1\x47" : ": ";  // "：" in Big5
    text += trayText(adviceFor(record), language);
    return TrayNotice{std::string(trayText(TrayText::NoticeTitle, language)), std::move(text)};
}

}  // namespace roomcard
