#pragma once

#include <string_view>

namespace roomcard {

/// The language of the texts the tray gives the clerk.
enum class TrayLanguage { English, TraditionalChinese };

/// Every text of the tray's tooltip and notifications.
enum class TrayText {
    Write,               ///< a write-card operation
    Read,                ///< a read-card operation
    Done,                ///< an operation the encoder answered
    NotConfirmed,        ///< an operation without the encoder's answer
    Failed,              ///< an operation that did not reach or lost the encoder
    Waiting,             ///< after the count of card operations waiting
    NoPortChosen,        ///< instead of the port when none is chosen
    NoDevice,            ///< after the port when its device is not there
    NoReplyAdvice,       ///< what to do when the encoder did not answer
    PortMissingAdvice,   ///< what to do when the port could not be opened
    PortLostAdvice,      ///< what to do when the port went during the operation
    OtherFailureAdvice,  ///< what to do after any other failure
    NoticeTitle,         ///< the title of a notification
};

/// The text in `language`: ASCII for English, Big5 for Chinese, like every text of the core.
std::string_view trayText(TrayText text, TrayLanguage language);

}  // namespace roomcard
