/*
 * Holds the tray's fixed texts in English and Big5 and looks them up by the enumerator's number.
 * The lookup does not search, so the table must follow the order of TrayText; a check at compile
 * time compares each row's enumerator with its index. The views point into string literals and
 * stay valid for the whole run.
 */
#include "app/tray_state/tray_texts.h"

#include <array>
#include <cstddef>

namespace roomcard {

namespace {

// The enumerator is stored beside its texts just so that the order can be checked; the lookup
// itself does not read it.
struct TextPair {
    TrayText text;
    std::string_view english;
    std::string_view chinese;  // Big5
};

// In the order of TrayText, which the compile-time check below holds to.
constexpr std::array<TextPair, 13> texts{{
    {TrayText::Write, "write", "\xBC\x67\xA5\x64"},                         // 寫卡
    {TrayText::Read, "read", "\xC5\xAA\xA5\x64"},                           // 讀卡
    {TrayText::Done, "done", "\xA6\xA8\xA5\x5C"},                           // 成功
    {TrayText::NotConfirmed, "not confirmed", "\xA5\xBC\xBD\x54\xBB\x7B"},  // 未確認
    {TrayText::Failed, "failed", "\xA5\xA2\xB1\xD1"},                       // 失敗
    {TrayText::Waiting, "waiting", "\xB5\xA5\xAB\xDD\xA4\xA4"},             // 等待中
    {TrayText::NoPortChosen, "no port chosen",
     "\xA5\xBC\xBF\xEF\xBE\xDC\xB3\x73\xB1\xB5\xB0\xF0"},           // 未選擇連接埠
    {TrayText::NoDevice, "no device", "\xB5\x4C\xB8\xCB\xB8\x6D"},  // 無裝置
    // 讀寫卡機沒有回應，請讀卡確認
    {TrayText::NoReplyAdvice, "the encoder did not answer; read the card to check",
     "\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA8\x53\xA6\xB3\xA6\x5E\xC0\xB3\xA1\x41\xBD\xD0\xC5\xAA\xA5\x64\xBD"
     "\x54"
     "\xBB\x7B"},
    // 找不到讀寫卡機或被其他程式使用
    {TrayText::PortMissingAdvice, "the encoder's port is missing or held by another program",
     "\xA7\xE4\xA4\xA3\xA8\xEC\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA9\xCE\xB3\x51\xA8\xE4\xA5\x4C\xB5\x7B\xA6"
     "\xA1"
     "\xA8\xCF\xA5\xCE"},
    // 連接埠中斷，請檢查讀寫卡機
    {TrayText::PortLostAdvice, "the port went during the operation; check the encoder and its cable",
     "\xB3\x73\xB1\xB5\xB0\xF0\xA4\xA4\xC2\x5F\xA1\x41\xBD\xD0\xC0\xCB\xAC\x64\xC5\xAA\xBC\x67\xA5\x64\xBE"
     "\xF7"},
    // 請再試一次
    {TrayText::OtherFailureAdvice, "try it again", "\xBD\xD0\xA6\x41\xB8\xD5\xA4\x40\xA6\xB8"},
    {TrayText::NoticeTitle, "RoomCard Bridge", "RoomCard Bridge"},
}};

// Swapping the rows of Read and Done fails at index 1, where Done has the number 2. A row left out
// while the size stays 13 leaves a zeroed last row, whose number 0 is not 12. The loop covers the
// table's rows alone, so an enumerator added at the end of TrayText needs a row and a larger array
// size as well.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (static_cast<std::size_t>(texts[i].text) != i || texts[i].english.empty() ||
            texts[i].chinese.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(inOrder(), "every tray text, in both languages, in the order of TrayText");

}  // namespace

std::string_view trayText(TrayText text, TrayLanguage language) {
    // at() throws std::out_of_range for a number beyond the table instead of reading past it.
    const TextPair& pair = texts.at(static_cast<std::size_t>(text));
    return language == TrayLanguage::TraditionalChinese ? pair.chinese : pair.english;
}

}  // namespace roomcard
