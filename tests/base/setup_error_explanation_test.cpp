#include "base/setup_error_explanation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/big5/big5_text.h"
#include "base/clerk_language.h"

namespace roomcard {
namespace {

struct ExplanationCase {
    const char* name;
    SetupErrorFacts facts;
    // The complete text, not a fragment: the comparison is for equality, so a changed space or
    // full stop in an explanation needs the same change here.
    std::string expected;
};

// The device is COM3 even where the path is /dev/ttyS2, and the expected POSIX texts start with
// the path. A target that differs from the path is shown after an arrow, as in COM3 ->
// /dev/ttyUSB0; an empty target, or one equal to the path, adds no arrow.
SetupErrorFacts posixPort(SetupErrorKind kind, std::string path, std::string target, std::string reason) {
    SetupErrorFacts facts;
    facts.kind = kind;
    facts.system = DeskSystem::posix;
    facts.device = "COM3";
    facts.path = std::move(path);
    facts.target = std::move(target);
    facts.reason = std::move(reason);
    facts.portsFolder = "/home/desk/.config/roomcard-bridge/ports";
    return facts;
}

SetupErrorFacts windowsPort(SetupErrorKind kind, std::string reason) {
    SetupErrorFacts facts;
    facts.kind = kind;
    facts.system = DeskSystem::windows;
    facts.device = "COM3";
    // The literal spells \\.\COM3. The expected Windows texts say plain COM3, so a device path
    // that slipped into one would fail the comparison.
    facts.path = "\\\\.\\COM3";
    // Where the system's reason is quoted it goes in unchanged, its own full stop included, which
    // is why expected texts hold "in use.);" and "functioning.;".
    facts.reason = std::move(reason);
    return facts;
}

SetupErrorFacts listener(DeskSystem system, SetupErrorKind kind) {
    SetupErrorFacts facts;
    facts.kind = kind;
    facts.system = system;
    // Set for every listener case although no expected listener text quotes it, so the cases also
    // show that the reason stays out of those explanations.
    facts.reason = "Permission denied";
    facts.listenAddress = "10.9.8.7";
    facts.listenPort = 4444;
    return facts;
}

// Both systems' texts are checked on either system: the explanations live in one place, and a
// desk reads them exactly as written here.
TEST(SetupErrorExplanation, NamesTheFailureAndTheLikelyFixInTheDeskSystemsWords) {
    // Adjacent literals are joined without a separator, so the space at the end of a piece belongs
    // to the expected text.
    const std::vector<ExplanationCase> cases = {
        {"Linux: a missing device, through a link",
         posixPort(SetupErrorKind::portMissing, "/home/desk/.config/roomcard-bridge/ports/COM3", "",
                   "No such file or directory"),
         "/home/desk/.config/roomcard-bridge/ports/COM3: No such file or directory; link the encoder's "
         "device into "
         "the ports folder /home/desk/.config/roomcard-bridge/ports (ln -sf /dev/serial/by-id/<device> "
         "/home/desk/.config/roomcard-bridge/ports/COM<n>) or choose another port"},
        {"Linux: no permission, the link's target named",
         posixPort(SetupErrorKind::portDenied, "/home/desk/.config/roomcard-bridge/ports/COM3",
                   "/dev/ttyUSB0", "Permission denied"),
         "/home/desk/.config/roomcard-bridge/ports/COM3 -> /dev/ttyUSB0: Permission denied; add the user to "
         "the "
         "dialout group (sudo usermod -aG dialout $USER) and log in again"},
        {"Linux: held by another program",
         posixPort(SetupErrorKind::portBusy, "/dev/ttyS2", "/dev/ttyS2", "Device or resource busy"),
         "/dev/ttyS2: Device or resource busy; another program holds it: fuser -v /dev/ttyS2 names it"},
        {"Linux: anything else",
         posixPort(SetupErrorKind::portFailed, "/dev/ttyS2", "", "Input/output error"),
         "/dev/ttyS2: Input/output error; check the device and the cable"},
        {"Linux: HTTP port taken", listener(DeskSystem::posix, SetupErrorKind::listenPortTaken),
         "HTTP port 4444 could not be served; another bridge or program may hold it (ss -ltnp 'sport = "
         ":4444' "
         "names it)"},
        {"Linux: listen address not here",
         listener(DeskSystem::posix, SetupErrorKind::listenAddressUnavailable),
         "HTTP port 4444 could not be served: 10.9.8.7 is not an address of this computer (ip -4 addr lists "
         "them); store another with --listen ADDRESS"},
        {"Windows: a missing port",
         windowsPort(SetupErrorKind::portMissing, "The system cannot find the file specified."),
         "COM3 does not exist on this PC; Device Manager lists the encoder's port"},
        {"Windows: access denied is another program's hold",
         windowsPort(SetupErrorKind::portDenied, "Access is denied."),
         "another program holds COM3: usually the encoder maker's own program, a terminal program (PuTTY, "
         "Tera "
         "Term), a modem or phone-sync tool, or a second RoomCard Bridge; end it, or choose another port"},
        {"Windows: a busy port", windowsPort(SetupErrorKind::portBusy, "The requested resource is in use."),
         "COM3 is busy (The requested resource is in use.); its driver is still at work: try again in a "
         "moment, "
         "or plug a USB adapter in again"},
        {"Windows: anything else",
         windowsPort(SetupErrorKind::portFailed, "A device attached to the system is not functioning."),
         "COM3: A device attached to the system is not functioning.; check the device and the cable"},
        {"Windows: HTTP port taken", listener(DeskSystem::windows, SetupErrorKind::listenPortTaken),
         "HTTP port 4444 could not be served; another bridge or program may hold it (netstat -ano | findstr "
         ":4444 names its process id, which Task Manager's Details tab lists)"},
        {"Windows: HTTP port refused", listener(DeskSystem::windows, SetupErrorKind::listenPortDenied),
         "HTTP port 4444 could not be served: Windows refuses it; another program holds it exclusively, or "
         "it is "
         "reserved (netsh interface ipv4 show excludedportrange protocol=tcp lists reserved ports)"},
        {"Windows: listen address not here",
         listener(DeskSystem::windows, SetupErrorKind::listenAddressUnavailable),
         "HTTP port 4444 could not be served: 10.9.8.7 is not an address of this PC (ipconfig lists them); "
         "store another with --listen ADDRESS"},
    };
    for (const ExplanationCase& c : cases) {
        EXPECT_EQ(explainSetupError(c.facts), c.expected) << c.name;
    }
}

TEST(SetupErrorExplanation, TheErrorBoxShowsTheMessageAsASentenceAndTheExplanationBelow) {
    // A row holds the message, the explanation and the joined result. A full stop is added only
    // where one is missing, so "Permission denied" gains one and "ends with one." keeps its single
    // one. An empty explanation leaves out the blank line too, while an empty message still yields
    // a lone full stop before it.
    const std::vector<std::vector<std::string>> cases = {
        {"ie_BadId - Specified comport doesn't exist", "COM3 does not exist on this PC",
         "ie_BadId - Specified comport doesn't exist.\n\nCOM3 does not exist on this PC."},
        {"Could not bind socket. Address and port are already in use.", "ends with one.",
         "Could not bind socket. Address and port are already in use.\n\nends with one."},
        {"Permission denied", "", "Permission denied."},
        {"", "why", ".\n\nwhy."},
    };
    // The rows are indexed without a bounds check, so a new row needs its three strings.
    for (const auto& c : cases) {
        EXPECT_EQ(messageWithExplanation(c[0], c[1]), c[2]) << c[0];
    }
}

/// A run in Chinese for the length of a test.
class ChineseRun {
public:
    ChineseRun() { setClerkLanguage(ClerkLanguage::chinese); }
    ~ChineseRun() { setClerkLanguage(ClerkLanguage::english); }
};

TEST(SetupErrorExplanation, AChineseRunExplainsInChineseWithTheSystemsOwnWordsKept) {
    const ChineseRun chinese;
    const struct {
        SetupErrorFacts facts;
        std::string expected;
    } cases[] = {
        {posixPort(SetupErrorKind::portBusy, "/home/desk/.config/roomcard-bridge/ports/COM3", "/dev/ttyUSB0",
                   "Device or resource busy"),
         "/home/desk/.config/roomcard-bridge/ports/COM3 -> /dev/ttyUSB0：Device or resource busy；"
         "另一個程式正在使用它：fuser -v /home/desk/.config/roomcard-bridge/ports/COM3 可查出是哪個程式"},
        {windowsPort(SetupErrorKind::portMissing, "The system cannot find the file specified."),
         "這台電腦沒有 COM3；裝置管理員會列出讀寫卡機的連接埠"},
        {listener(DeskSystem::posix, SetupErrorKind::listenPortTaken),
         "無法在 HTTP 連接埠 4444 提供服務；可能有另一個 RoomCard Bridge 或其他程式正在使用它（ss -ltnp "
         "'sport = "
         ":4444' 可查出是哪個程式）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explainSetupError(c.facts, TextEncoding::utf8), c.expected);
        // The window's form is the same text in Big5.
        const std::string big5 = explainSetupError(c.facts, TextEncoding::big5);
        EXPECT_NE(big5, c.expected);
        EXPECT_EQ(utf8FromUtf16(decodeBig5(big5)), c.expected);
        // The error carries the facts and makes both forms when it is shown.
        const ExplainedError error("ie_BadId - Specified comport doesn't exist", c.facts);
        EXPECT_EQ(error.explanation(), big5);
    }
}

TEST(SetupErrorExplanation, AChineseBoxEndsTheExplanationWithChinesesFullStop) {
    const ChineseRun chinese;
    const std::string box = messageWithExplanation(
        "ie_BadId - Specified comport doesn't exist",
        explainSetupError(windowsPort(SetupErrorKind::portMissing, ""), TextEncoding::big5));
    EXPECT_EQ(utf8FromUtf16(decodeBig5(box)),
              "ie_BadId - Specified comport doesn't exist.\n\n這台電腦沒有 "
              "COM3；裝置管理員會列出讀寫卡機的連接埠。");
}

}  // namespace
}  // namespace roomcard
