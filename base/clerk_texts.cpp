/*
 * Holds the wording of the clerk's messages and turns one of them into a finished string. Each
 * table row carries its id, the English text, the Chinese text in UTF-8 and the same Chinese text
 * in Big5. A lookup goes straight to the row by the id's number, picks one of the three wordings
 * by language and encoding, and copies it while putting the caller's values in place of the marks
 * %1 to %9. The table is constant and nothing else is shared, so calls need no order and no lock.
 */
#include "base/clerk_texts.h"

#include <array>

namespace roomcard {
namespace {

// The Big5 bytes are written out byte by byte: a compiler's source and execution character sets
// would otherwise decide them. A test holds them against the UTF-8 form.
constexpr std::array kTexts = {
    ClerkText{ClerkTextId::setupPosixPortMissing,
              "%1: %2; link the encoder's device into the ports folder %3 (ln -sf /dev/serial/by-id/<device> "
              "%3/COM<n>) or choose another port",
              "%1：%2；請把讀寫卡機的裝置連結到連接埠資料夾 %3（ln -sf /dev/serial/by-id/<device> "
              "%3/COM<n>），或選擇其他連接埠",
              "%1\xA1\x47%"
              "2\xA1\x46\xBD\xD0\xA7\xE2\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xAA\xBA\xB8\xCB\xB8\x6D\xB3\x73\xB5"
              "\xB2\xA8\xEC\xB3\x73\xB1\xB5\xB0\xF0\xB8\xEA\xAE\xC6\xA7\xA8 %3\xA1\x5Dln -sf "
              "/dev/serial/by-id/<device> "
              "%3/COM<n>\xA1\x5E\xA1\x41\xA9\xCE\xBF\xEF\xBE\xDC\xA8\xE4\xA5\x4C\xB3\x73\xB1\xB5\xB0\xF0"},
    ClerkText{ClerkTextId::setupPosixPortDenied,
              "%1: %2; add the user to the dialout group (sudo usermod -aG dialout $USER) and log in again",
              "%1：%2；請把使用者加入 dialout 群組（sudo usermod -aG dialout $USER）後重新登入",
              "%1\xA1\x47%2\xA1\x46\xBD\xD0\xA7\xE2\xA8\xCF\xA5\xCE\xAA\xCC\xA5\x5B\xA4\x4A dialout "
              "\xB8\x73\xB2\xD5\xA1\x5Dsudo usermod -aG dialout "
              "$USER\xA1\x5E\xAB\xE1\xAD\xAB\xB7\x73\xB5\x6E\xA4\x4A"},
    ClerkText{
        ClerkTextId::setupPosixPortBusy, "%1: %2; another program holds it: fuser -v %3 names it",
        "%1：%2；另一個程式正在使用它：fuser -v %3 可查出是哪個程式",
        "%1\xA1\x47%"
        "2\xA1\x46\xA5\x74\xA4\x40\xAD\xD3\xB5\x7B\xA6\xA1\xA5\xBF\xA6\x62\xA8\xCF\xA5\xCE\xA5\xA6\xA1\x47"
        "fuser -v %3 \xA5\x69\xAC\x64\xA5\x58\xAC\x4F\xAD\xFE\xAD\xD3\xB5\x7B\xA6\xA1"},
    ClerkText{ClerkTextId::setupPortFailed, "%1: %2; check the device and the cable",
              "%1：%2；請檢查裝置及連接線",
              "%1\xA1\x47%2\xA1\x46\xBD\xD0\xC0\xCB\xAC\x64\xB8\xCB\xB8\x6D\xA4\xCE\xB3\x73\xB1\xB5\xBD\x75"},
    ClerkText{ClerkTextId::setupPosixListenDenied,
              "HTTP port %1 could not be served: %2; the system keeps it from this user (sysctl "
              "net.ipv4.ip_unprivileged_port_start shows the first port anyone may serve)",
              "無法在 HTTP 連接埠 %1 提供服務：%2；系統不讓這個使用者使用它（sysctl "
              "net.ipv4.ip_unprivileged_port_start 顯示一般使用者可用的第一個連接埠）",
              "\xB5\x4C\xAA\x6B\xA6\x62 HTTP \xB3\x73\xB1\xB5\xB0\xF0 %1 "
              "\xB4\xA3\xA8\xD1\xAA\x41\xB0\xC8\xA1\x47%"
              "2\xA1\x46\xA8\x74\xB2\xCE\xA4\xA3\xC5\xFD\xB3\x6F\xAD\xD3\xA8\xCF\xA5\xCE\xAA\xCC\xA8\xCF\xA5"
              "\xCE\xA5\xA6\xA1\x5Dsysctl net.ipv4.ip_unprivileged_port_start "
              "\xC5\xE3\xA5\xDC\xA4\x40\xAF\xEB\xA8\xCF\xA5\xCE\xAA\xCC\xA5\x69\xA5\xCE\xAA\xBA\xB2\xC4\xA4"
              "\x40\xAD\xD3\xB3\x73\xB1\xB5\xB0\xF0\xA1\x5E"},
    ClerkText{ClerkTextId::setupPosixListenAddress,
              "HTTP port %1 could not be served: %2 is not an address of this computer (ip -4 addr lists "
              "them); store another with --listen ADDRESS",
              "無法在 HTTP 連接埠 %1 提供服務：%2 不是這台電腦的位址（ip -4 addr 會列出位址）；請用 --listen "
              "ADDRESS 設定其他位址",
              "\xB5\x4C\xAA\x6B\xA6\x62 HTTP \xB3\x73\xB1\xB5\xB0\xF0 %1 "
              "\xB4\xA3\xA8\xD1\xAA\x41\xB0\xC8\xA1\x47%2 "
              "\xA4\xA3\xAC\x4F\xB3\x6F\xA5\x78\xB9\x71\xB8\xA3\xAA\xBA\xA6\xEC\xA7\x7D\xA1\x5Dip -4 addr "
              "\xB7\x7C\xA6\x43\xA5\x58\xA6\xEC\xA7\x7D\xA1\x5E\xA1\x46\xBD\xD0\xA5\xCE --listen ADDRESS "
              "\xB3\x5D\xA9\x77\xA8\xE4\xA5\x4C\xA6\xEC\xA7\x7D"},
    ClerkText{
        ClerkTextId::setupPosixListenTaken,
        "HTTP port %1 could not be served; another bridge or program may hold it (ss -ltnp 'sport = :%1' "
        "names it)",
        "無法在 HTTP 連接埠 %1 提供服務；可能有另一個 RoomCard Bridge 或其他程式正在使用它（ss -ltnp 'sport "
        "= :%1' 可查出是哪個程式）",
        "\xB5\x4C\xAA\x6B\xA6\x62 HTTP \xB3\x73\xB1\xB5\xB0\xF0 %1 "
        "\xB4\xA3\xA8\xD1\xAA\x41\xB0\xC8\xA1\x46\xA5\x69\xAF\xE0\xA6\xB3\xA5\x74\xA4\x40\xAD\xD3 RoomCard "
        "Bridge \xA9\xCE\xA8\xE4\xA5\x4C\xB5\x7B\xA6\xA1\xA5\xBF\xA6\x62\xA8\xCF\xA5\xCE\xA5\xA6\xA1\x5Dss "
        "-ltnp 'sport = :%1' \xA5\x69\xAC\x64\xA5\x58\xAC\x4F\xAD\xFE\xAD\xD3\xB5\x7B\xA6\xA1\xA1\x5E"},
    ClerkText{ClerkTextId::setupWindowsPortMissing,
              "%1 does not exist on this PC; Device Manager lists the encoder's port",
              "這台電腦沒有 %1；裝置管理員會列出讀寫卡機的連接埠",
              "\xB3\x6F\xA5\x78\xB9\x71\xB8\xA3\xA8\x53\xA6\xB3 "
              "%1\xA1\x46\xB8\xCB\xB8\x6D\xBA\xDE\xB2\x7A\xAD\xFB\xB7\x7C\xA6\x43\xA5\x58\xC5\xAA\xBC\x67\xA5"
              "\x64\xBE\xF7\xAA\xBA\xB3\x73\xB1\xB5\xB0\xF0"},
    ClerkText{
        ClerkTextId::setupWindowsPortDenied,
        "another program holds %1: usually the encoder maker's own program, a terminal program (PuTTY, Tera "
        "Term), a modem or phone-sync tool, or a second RoomCard Bridge; end it, or choose another port",
        "%1 已被另一個程式佔用：通常是讀寫卡機廠商的程式、終端機程式（PuTTY、Tera "
        "Term）、數據機或手機同步工具，或第二個 RoomCard Bridge；請結束該程式，或選擇其他連接埠",
        "%1 "
        "\xA4\x77\xB3\x51\xA5\x74\xA4\x40\xAD\xD3\xB5\x7B\xA6\xA1\xA6\xFB\xA5\xCE\xA1\x47\xB3\x71\xB1\x60\xAC"
        "\x4F\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xBC\x74\xB0\xD3\xAA\xBA\xB5\x7B\xA6\xA1\xA1\x42\xB2\xD7\xBA\xDD"
        "\xBE\xF7\xB5\x7B\xA6\xA1\xA1\x5DPuTTY\xA1\x42Tera "
        "Term\xA1\x5E\xA1\x42\xBC\xC6\xBE\xDA\xBE\xF7\xA9\xCE\xA4\xE2\xBE\xF7\xA6\x50\xA8\x42\xA4\x75\xA8\xE3"
        "\xA1\x41\xA9\xCE\xB2\xC4\xA4\x47\xAD\xD3 RoomCard "
        "Bridge\xA1\x46\xBD\xD0\xB5\xB2\xA7\xF4\xB8\xD3\xB5\x7B\xA6\xA1\xA1\x41\xA9\xCE\xBF\xEF\xBE\xDC\xA8"
        "\xE4\xA5\x4C\xB3\x73\xB1\xB5\xB0\xF0"},
    ClerkText{
        ClerkTextId::setupWindowsPortBusy,
        "%1 is busy (%2); its driver is still at work: try again in a moment, or plug a USB adapter in again",
        "%1 忙碌中（%2）；它的驅動程式仍在工作：請稍後再試，或重新插上 USB 轉接器",
        "%1 "
        "\xA6\xA3\xB8\x4C\xA4\xA4\xA1\x5D%"
        "2\xA1\x5E\xA1\x46\xA5\xA6\xAA\xBA\xC5\x58\xB0\xCA\xB5\x7B\xA6\xA1\xA4\xB4\xA6\x62\xA4\x75\xA7\x40"
        "\xA1\x47\xBD\xD0\xB5\x79\xAB\xE1\xA6\x41\xB8\xD5\xA1\x41\xA9\xCE\xAD\xAB\xB7\x73\xB4\xA1\xA4\x57 "
        "USB \xC2\xE0\xB1\xB5\xBE\xB9"},
    ClerkText{ClerkTextId::setupWindowsListenTaken,
              "HTTP port %1 could not be served; another bridge or program may hold it (netstat -ano | "
              "findstr :%1 names its process id, which Task Manager's Details tab lists)",
              "無法在 HTTP 連接埠 %1 提供服務；可能有另一個 RoomCard Bridge 或其他程式正在使用它（netstat "
              "-ano | findstr :%1 可查出它的處理程序識別碼，工作管理員的「詳細資料」索引標籤會列出）",
              "\xB5\x4C\xAA\x6B\xA6\x62 HTTP \xB3\x73\xB1\xB5\xB0\xF0 %1 "
              "\xB4\xA3\xA8\xD1\xAA\x41\xB0\xC8\xA1\x46\xA5\x69\xAF\xE0\xA6\xB3\xA5\x74\xA4\x40\xAD\xD3 "
              "RoomCard Bridge "
              "\xA9\xCE\xA8\xE4\xA5\x4C\xB5\x7B\xA6\xA1\xA5\xBF\xA6\x62\xA8\xCF\xA5\xCE\xA5\xA6\xA1\x5Dnetsta"
              "t -ano | findstr :%1 "
              "\xA5\x69\xAC\x64\xA5\x58\xA5\xA6\xAA\xBA\xB3\x42\xB2\x7A\xB5\x7B\xA7\xC7\xC3\xD1\xA7\x4F\xBD"
              "\x58\xA1\x41\xA4\x75\xA7\x40\xBA\xDE\xB2\x7A\xAD\xFB\xAA\xBA\xA1\x75\xB8\xD4\xB2\xD3\xB8\xEA"
              "\xAE\xC6\xA1\x76\xAF\xC1\xA4\xDE\xBC\xD0\xC5\xD2\xB7\x7C\xA6\x43\xA5\x58\xA1\x5E"},
    ClerkText{
        ClerkTextId::setupWindowsListenDenied,
        "HTTP port %1 could not be served: Windows refuses it; another program holds it exclusively, or it "
        "is reserved (netsh interface ipv4 show excludedportrange protocol=tcp lists reserved ports)",
        "無法在 HTTP 連接埠 %1 提供服務：Windows 拒絕使用；另一個程式獨佔了它，或它已被保留（netsh interface "
        "ipv4 show excludedportrange protocol=tcp 會列出保留的連接埠）",
        "\xB5\x4C\xAA\x6B\xA6\x62 HTTP \xB3\x73\xB1\xB5\xB0\xF0 %1 "
        "\xB4\xA3\xA8\xD1\xAA\x41\xB0\xC8\xA1\x47Windows "
        "\xA9\xDA\xB5\xB4\xA8\xCF\xA5\xCE\xA1\x46\xA5\x74\xA4\x40\xAD\xD3\xB5\x7B\xA6\xA1\xBF\x57\xA6\xFB\xA4"
        "\x46\xA5\xA6\xA1\x41\xA9\xCE\xA5\xA6\xA4\x77\xB3\x51\xAB\x4F\xAF\x64\xA1\x5Dnetsh interface ipv4 "
        "show excludedportrange protocol=tcp "
        "\xB7\x7C\xA6\x43\xA5\x58\xAB\x4F\xAF\x64\xAA\xBA\xB3\x73\xB1\xB5\xB0\xF0\xA1\x5E"},
    ClerkText{ClerkTextId::setupWindowsListenAddress,
              "HTTP port %1 could not be served: %2 is not an address of this PC (ipconfig lists them); "
              "store another with --listen ADDRESS",
              "無法在 HTTP 連接埠 %1 提供服務：%2 不是這台電腦的位址（ipconfig 會列出位址）；請用 --listen "
              "ADDRESS 設定其他位址",
              "\xB5\x4C\xAA\x6B\xA6\x62 HTTP \xB3\x73\xB1\xB5\xB0\xF0 %1 "
              "\xB4\xA3\xA8\xD1\xAA\x41\xB0\xC8\xA1\x47%2 "
              "\xA4\xA3\xAC\x4F\xB3\x6F\xA5\x78\xB9\x71\xB8\xA3\xAA\xBA\xA6\xEC\xA7\x7D\xA1\x5Dipconfig "
              "\xB7\x7C\xA6\x43\xA5\x58\xA6\xEC\xA7\x7D\xA1\x5E\xA1\x46\xBD\xD0\xA5\xCE --listen ADDRESS "
              "\xB3\x5D\xA9\x77\xA8\xE4\xA5\x4C\xA6\xEC\xA7\x7D"},
    ClerkText{ClerkTextId::noPortChosen,
              "no COM port is chosen; pick one in the window's port group or start once with --com N",
              "尚未選擇 COM 連接埠；請在視窗的連接埠選項中選一個，或以 --com N 啟動一次",
              "\xA9\x7C\xA5\xBC\xBF\xEF\xBE\xDC COM "
              "\xB3\x73\xB1\xB5\xB0\xF0\xA1\x46\xBD\xD0\xA6\x62\xB5\xF8\xB5\xA1\xAA\xBA\xB3\x73\xB1\xB5\xB0"
              "\xF0\xBF\xEF\xB6\xB5\xA4\xA4\xBF\xEF\xA4\x40\xAD\xD3\xA1\x41\xA9\xCE\xA5\x48 --com N "
              "\xB1\xD2\xB0\xCA\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::writeNoReply,
              "write not confirmed: the encoder did not answer; read the card to check",
              "寫卡未確認：讀寫卡機沒有回應，請讀卡確認",
              "\xBC\x67\xA5\x64\xA5\xBC\xBD\x54\xBB\x7B\xA1\x47\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA8\x53\xA6"
              "\xB3\xA6\x5E\xC0\xB3\xA1\x41\xBD\xD0\xC5\xAA\xA5\x64\xBD\x54\xBB\x7B"},
    ClerkText{ClerkTextId::readNoReply,
              "read not done: the encoder did not answer; put the card on the encoder and read again",
              "讀卡未完成：讀寫卡機沒有回應，請把卡片放在讀寫卡機上再讀一次",
              "\xC5\xAA\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA8\x53\xA6"
              "\xB3\xA6\x5E\xC0\xB3\xA1\x41\xBD\xD0\xA7\xE2\xA5\x64\xA4\xF9\xA9\xF1\xA6\x62\xC5\xAA\xBC\x67"
              "\xA5\x64\xBE\xF7\xA4\x57\xA6\x41\xC5\xAA\xA4\x40\xA6\xB8"},
    ClerkText{
        ClerkTextId::writeDeviceMissing,
        "write not done: %1 does not exist on this computer; plug the encoder in or choose its port, then "
        "write again",
        "寫卡未完成：這台電腦沒有 %1，請接上讀寫卡機或選擇它的連接埠，再寫一次",
        "\xBC\x67\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xB3\x6F\xA5\x78\xB9\x71\xB8\xA3\xA8\x53\xA6\xB3 "
        "%1\xA1\x41\xBD\xD0\xB1\xB5\xA4\x57\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA9\xCE\xBF\xEF\xBE\xDC\xA5\xA6"
        "\xAA\xBA\xB3\x73\xB1\xB5\xB0\xF0\xA1\x41\xA6\x41\xBC\x67\xA4\x40\xA6\xB8"},
    ClerkText{
        ClerkTextId::readDeviceMissing,
        "read not done: %1 does not exist on this computer; plug the encoder in or choose its port, then "
        "read again",
        "讀卡未完成：這台電腦沒有 %1，請接上讀寫卡機或選擇它的連接埠，再讀一次",
        "\xC5\xAA\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xB3\x6F\xA5\x78\xB9\x71\xB8\xA3\xA8\x53\xA6\xB3 "
        "%1\xA1\x41\xBD\xD0\xB1\xB5\xA4\x57\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA9\xCE\xBF\xEF\xBE\xDC\xA5\xA6"
        "\xAA\xBA\xB3\x73\xB1\xB5\xB0\xF0\xA1\x41\xA6\x41\xC5\xAA\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::writePortHeld,
              "write not done: another program holds %1; end it, then write again",
              "寫卡未完成：%1 被其他程式佔用，請關閉該程式後再寫一次",
              "\xBC\x67\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47%1 "
              "\xB3\x51\xA8\xE4\xA5\x4C\xB5\x7B\xA6\xA1\xA6\xFB\xA5\xCE\xA1\x41\xBD\xD0\xC3\xF6\xB3\xAC\xB8"
              "\xD3\xB5\x7B\xA6\xA1\xAB\xE1\xA6\x41\xBC\x67\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::readPortHeld, "read not done: another program holds %1; end it, then read again",
              "讀卡未完成：%1 被其他程式佔用，請關閉該程式後再讀一次",
              "\xC5\xAA\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47%1 "
              "\xB3\x51\xA8\xE4\xA5\x4C\xB5\x7B\xA6\xA1\xA6\xFB\xA5\xCE\xA1\x41\xBD\xD0\xC3\xF6\xB3\xAC\xB8"
              "\xD3\xB5\x7B\xA6\xA1\xAB\xE1\xA6\x41\xC5\xAA\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::writeNoPort,
              "write not done: no COM port is chosen; choose the encoder's port, then write again",
              "寫卡未完成：尚未選擇連接埠，請選擇讀寫卡機的連接埠後再寫一次",
              "\xBC\x67\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xA9\x7C\xA5\xBC\xBF\xEF\xBE\xDC\xB3\x73\xB1"
              "\xB5\xB0\xF0\xA1\x41\xBD\xD0\xBF\xEF\xBE\xDC\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xAA\xBA\xB3\x73"
              "\xB1\xB5\xB0\xF0\xAB\xE1\xA6\x41\xBC\x67\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::readNoPort,
              "read not done: no COM port is chosen; choose the encoder's port, then read again",
              "讀卡未完成：尚未選擇連接埠，請選擇讀寫卡機的連接埠後再讀一次",
              "\xC5\xAA\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xA9\x7C\xA5\xBC\xBF\xEF\xBE\xDC\xB3\x73\xB1"
              "\xB5\xB0\xF0\xA1\x41\xBD\xD0\xBF\xEF\xBE\xDC\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xAA\xBA\xB3\x73"
              "\xB1\xB5\xB0\xF0\xAB\xE1\xA6\x41\xC5\xAA\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::writePortFailed,
              "write not done: %1 could not be opened; check the encoder and its cable, then write again",
              "寫卡未完成：無法開啟 %1，請檢查讀寫卡機及連接線後再寫一次",
              "\xBC\x67\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2 "
              "%1\xA1\x41\xBD\xD0\xC0\xCB\xAC\x64\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA4\xCE\xB3\x73\xB1\xB5\xBD"
              "\x75\xAB\xE1\xA6\x41\xBC\x67\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::readPortFailed,
              "read not done: %1 could not be opened; check the encoder and its cable, then read again",
              "讀卡未完成：無法開啟 %1，請檢查讀寫卡機及連接線後再讀一次",
              "\xC5\xAA\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xB5\x4C\xAA\x6B\xB6\x7D\xB1\xD2 "
              "%1\xA1\x41\xBD\xD0\xC0\xCB\xAC\x64\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA4\xCE\xB3\x73\xB1\xB5\xBD"
              "\x75\xAB\xE1\xA6\x41\xC5\xAA\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::writePortLost,
              "write not confirmed: the encoder's port was lost during the write; plug the encoder in again "
              "and read the card to check",
              "寫卡未確認：寫卡時讀寫卡機的連接埠中斷，請重新接上讀寫卡機並讀卡確認",
              "\xBC\x67\xA5\x64\xA5\xBC\xBD\x54\xBB\x7B\xA1\x47\xBC\x67\xA5\x64\xAE\xC9\xC5\xAA\xBC\x67\xA5"
              "\x64\xBE\xF7\xAA\xBA\xB3\x73\xB1\xB5\xB0\xF0\xA4\xA4\xC2\x5F\xA1\x41\xBD\xD0\xAD\xAB\xB7\x73"
              "\xB1\xB5\xA4\x57\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA8\xC3\xC5\xAA\xA5\x64\xBD\x54\xBB\x7B"},
    ClerkText{ClerkTextId::readPortLost,
              "read not done: the encoder's port was lost during the read; plug the encoder in again, then "
              "read again",
              "讀卡未完成：讀卡時讀寫卡機的連接埠中斷，請重新接上讀寫卡機後再讀一次",
              "\xC5\xAA\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xC5\xAA\xA5\x64\xAE\xC9\xC5\xAA\xBC\x67\xA5"
              "\x64\xBE\xF7\xAA\xBA\xB3\x73\xB1\xB5\xB0\xF0\xA4\xA4\xC2\x5F\xA1\x41\xBD\xD0\xAD\xAB\xB7\x73"
              "\xB1\xB5\xA4\x57\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xAB\xE1\xA6\x41\xC5\xAA\xA4\x40\xA6\xB8"},
    ClerkText{
        ClerkTextId::writeClientLeft,
        "write not done: the front-desk program stopped waiting before its turn; send the card again from it",
        "寫卡未完成：櫃台系統在輪到之前已停止等候，請從櫃台系統重新送出",
        "\xBC\x67\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xC2\x64\xA5\x78\xA8\x74\xB2\xCE\xA6\x62\xBD\xFC\xA8"
        "\xEC\xA4\xA7\xAB\x65\xA4\x77\xB0\xB1\xA4\xEE\xB5\xA5\xAD\xD4\xA1\x41\xBD\xD0\xB1\x71\xC2\x64\xA5\x78"
        "\xA8\x74\xB2\xCE\xAD\xAB\xB7\x73\xB0\x65\xA5\x58"},
    ClerkText{ClerkTextId::readClientLeft,
              "read not done: the front-desk program stopped waiting before its turn; ask for the read again "
              "from it",
              "讀卡未完成：櫃台系統在輪到之前已停止等候，請從櫃台系統重新讀卡",
              "\xC5\xAA\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xC2\x64\xA5\x78\xA8\x74\xB2\xCE\xA6\x62\xBD"
              "\xFC\xA8\xEC\xA4\xA7\xAB\x65\xA4\x77\xB0\xB1\xA4\xEE\xB5\xA5\xAD\xD4\xA1\x41\xBD\xD0\xB1\x71"
              "\xC2\x64\xA5\x78\xA8\x74\xB2\xCE\xAD\xAB\xB7\x73\xC5\xAA\xA5\x64"},
    ClerkText{ClerkTextId::writeJournalUnavailable,
              "write not done: the card journal cannot record it; tell whoever looks after this computer",
              "寫卡未完成：卡片日誌無法記錄，請通知負責這台電腦的人員",
              "\xBC\x67\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47\xA5\x64\xA4\xF9\xA4\xE9\xBB\x78\xB5\x4C\xAA"
              "\x6B\xB0\x4F\xBF\xFD\xA1\x41\xBD\xD0\xB3\x71\xAA\xBE\xAD\x74\xB3\x64\xB3\x6F\xA5\x78\xB9\x71"
              "\xB8\xA3\xAA\xBA\xA4\x48\xAD\xFB"},
    ClerkText{ClerkTextId::writeNotDone, "write not done: %1", "寫卡未完成：%1",
              "\xBC\x67\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47%1"},
    ClerkText{
        ClerkTextId::writeNotConfirmed, "write not confirmed: %1; read the card to check",
        "寫卡未確認：%1，請讀卡確認",
        "\xBC\x67\xA5\x64\xA5\xBC\xBD\x54\xBB\x7B\xA1\x47%1\xA1\x41\xBD\xD0\xC5\xAA\xA5\x64\xBD\x54\xBB\x7B"},
    ClerkText{ClerkTextId::readNotDone, "read not done: %1", "讀卡未完成：%1",
              "\xC5\xAA\xA5\x64\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x47%1"},
    // The tray: its tooltip and its notifications.
    ClerkText{ClerkTextId::trayWrite, "write", "寫卡", "\xBC\x67\xA5\x64"},
    ClerkText{ClerkTextId::trayRead, "read", "讀卡", "\xC5\xAA\xA5\x64"},
    ClerkText{ClerkTextId::trayDone, "done", "成功", "\xA6\xA8\xA5\x5C"},
    ClerkText{ClerkTextId::trayNotConfirmed, "not confirmed", "未確認", "\xA5\xBC\xBD\x54\xBB\x7B"},
    ClerkText{ClerkTextId::trayFailed, "failed", "失敗", "\xA5\xA2\xB1\xD1"},
    ClerkText{ClerkTextId::trayWaiting, "%1 waiting", "%1 等待中", "%1 \xB5\xA5\xAB\xDD\xA4\xA4"},
    ClerkText{ClerkTextId::trayNoPortChosen, "no port chosen", "未選擇連接埠",
              "\xA5\xBC\xBF\xEF\xBE\xDC\xB3\x73\xB1\xB5\xB0\xF0"},
    ClerkText{ClerkTextId::trayNoDevice, "%1 no device", "%1 無裝置", "%1 \xB5\x4C\xB8\xCB\xB8\x6D"},
    ClerkText{ClerkTextId::trayNotice, "%1%2 %3: %4", "%1%2%3：%4", "%1%2%3\xA1\x47%4"},
    ClerkText{ClerkTextId::trayNoReplyAdvice, "the encoder did not answer; read the card to check",
              "讀寫卡機沒有回應，請讀卡確認",
              "\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA8\x53\xA6\xB3\xA6\x5E\xC0\xB3\xA1\x41\xBD\xD0\xC5\xAA\xA5"
              "\x64\xBD\x54\xBB\x7B"},
    ClerkText{ClerkTextId::trayPortMissingAdvice, "the encoder's port is missing or held by another program",
              "找不到讀寫卡機或被其他程式使用",
              "\xA7\xE4\xA4\xA3\xA8\xEC\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA9\xCE\xB3\x51\xA8\xE4\xA5\x4C\xB5"
              "\x7B\xA6\xA1\xA8\xCF\xA5\xCE"},
    ClerkText{ClerkTextId::trayPortLostAdvice,
              "the port went during the operation; check the encoder and its cable",
              "連接埠中斷，請檢查讀寫卡機及連接線",
              "\xB3\x73\xB1\xB5\xB0\xF0\xA4\xA4\xC2\x5F\xA1\x41\xBD\xD0\xC0\xCB\xAC\x64\xC5\xAA\xBC\x67\xA5"
              "\x64\xBE\xF7\xA4\xCE\xB3\x73\xB1\xB5\xBD\x75"},
    ClerkText{ClerkTextId::trayOtherFailureAdvice, "try it again", "請再試一次",
              "\xBD\xD0\xA6\x41\xB8\xD5\xA4\x40\xA6\xB8"},
    ClerkText{ClerkTextId::trayNoticeTitle, "RoomCard Bridge", "RoomCard Bridge", "RoomCard Bridge"},
};

/// Puts `values` in place of their marks. The marks are ASCII bytes below 0x40, which Big5 never
/// uses as the second byte of a character, so a plain look for '%' is right in both encodings.
std::string fillIn(std::string_view text, std::initializer_list<std::string_view> values) {
    // The result is built apart from `text`, which stays as the table has it, so the same row can
    // be filled again with other values. Only bytes are copied here and nothing is converted: the
    // values have to arrive in the encoding of the text they go into, or be plain ASCII, which is
    // the same in both.
    std::string filled;
    // The 16 extra bytes are room for the values, not a limit: "%1 waiting" is 10 bytes long and
    // reserves 26. Longer values make the string grow, which costs another allocation but does not
    // change the result.
    filled.reserve(text.size() + 16);
    // One pass from left to right over the original text. What has been put in is not looked at
    // again, so a value that itself holds a mark stays as it is: "%1: %2" with the values "a%2"
    // and "b" gives "a%2: b". The marks may stand in any order and more than once, which lets a
    // translation move them; the port-missing text, for example, uses %3 twice.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length is tested before the next byte is read, so a '%' at the very end counts as an
        // ordinary character. A mark has exactly one digit from 1 to 9: "%0" is left as it stands,
        // and "%12" is mark 1 followed by the character 2. In UTF-8 the bytes of a character
        // outside ASCII are all 0x80 or above, so none of them can look like a mark either.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            // Marks count from 1 and values from 0: '1' - '1' is 0, the first value, and '4' - '1'
            // is 3, the fourth. The range test above keeps the difference between 0 and 8, so the
            // cast cannot wrap round.
            const auto index = static_cast<std::size_t>(text[i + 1] - '1');
            // A mark without a value is left in the text rather than dropped: "write not done: %1"
            // with no values comes out unchanged. Values beyond the highest mark are ignored.
            // Neither case is reported, so a caller has to pass as many values as the text has
            // marks, in the order of their numbers.
            if (index < values.size()) {
                // An initializer_list has no index operator, hence the pointer from begin(); the
                // test above keeps it inside the list. The bytes are copied, so the result does
                // not depend on the caller's views once the call has returned. An empty value
                // removes the mark and leaves the text around it, spaces included.
                filled.append(values.begin()[index]);
                // Steps onto the digit, and the loop's own increment then steps past it. Without
                // this the digit would be copied as text after the value: "%1 waiting" with the
                // value "2" would read "21 waiting" instead of "2 waiting".
                ++i;
                continue;
            }
        }
        // Reached by ordinary bytes and by a '%' that was not replaced. In the second case just
        // the '%' is copied now, and its digit follows in the next round as an ordinary byte. A
        // character of several bytes passes through here one byte at a time and arrives whole,
        // since nothing is put between its bytes.
        filled.push_back(text[i]);
    }
    return filled;
}

}  // namespace

// Gives the whole table for reading, with the marks still unfilled and the wordings side by side,
// so that they can be compared with one another. The span is a view and not a copy; it stays valid
// for the whole run because the table has static storage.
std::span<const ClerkText> clerkTexts() {
    return kTexts;
}

// Picks the wording and hands it to fillIn; windowText and terminalText come here with the run's
// language and their own encoding. `encoding` chooses between two stored forms of the Chinese text
// and converts nothing, so the values must already be in that encoding. For example, trayWaiting
// in English with the value "2" gives "2 waiting", and trayNotice with "A", "B", "C" and "D" gives
// "AB C: D".
std::string clerkText(ClerkTextId id, ClerkLanguage language, TextEncoding encoding,
                      std::initializer_list<std::string_view> values) {
    // The id's number is the row's index, so the rows of kTexts must stand in the order of the
    // ClerkTextId values, counted from 0 and without gaps: setupPortFailed, the fourth row, has to
    // be number 3. The id inside the row is not compared here, so a row added or moved in just one
    // of the two places would shift the messages after it. An id beyond the last row would read
    // outside the array.
    const ClerkText& entry = kTexts[static_cast<std::size_t>(id)];
    // English is decided before the encoding is looked at: its texts are pure ASCII, whose bytes
    // are the same in UTF-8 and Big5, so one form serves both.
    if (language == ClerkLanguage::english) {
        return fillIn(entry.english, values);
    }
    // Any language other than English takes the Chinese wording, and any encoding other than Big5
    // takes its UTF-8 form. A further language would therefore need its own branch above this line
    // and its own column in the table. Both Chinese forms carry the same marks, so the same list
    // of values fits either of them.
    return fillIn(encoding == TextEncoding::big5 ? entry.chineseBig5 : entry.chinese, values);
}

}  // namespace roomcard
