/*
 * Checks the line that tells the clerk how a card operation failed. failedOperationLine picks the
 * wording from the operation, the exception, whether a frame was sent and whether a reply came;
 * clerkOperationLine puts the room in front of a given text. For a write the main divide is
 * between "not done", when no frame went out, and "not confirmed", when one did and the card may
 * have changed. The language comes from a global setting, so a test that changes it has to set it
 * back.
 */
#include "app/card_desk/failed_operation_line.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/clerk_language.h"
#include "base/port_lost_error.h"
#include "encoder/encoder_port.h"
#include "encoder/serial_device.h"
#include "service/api/journal_unavailable_error.h"

namespace roomcard {
namespace {

// Packs a port-opening error into an exception_ptr, the form in which failedOperationLine takes a
// failure. The system is a fact carried by the error, not the one the test runs on, so the Windows
// lines can be checked anywhere. The message given here appears in none of the expected lines,
// because an opening failure is worded from its facts.
std::exception_ptr openFailure(DeskSystem system, SetupErrorKind kind) {
    SetupErrorFacts facts;
    facts.system = system;
    facts.kind = kind;
    return std::make_exception_ptr(DeviceOpenError("the port's message", facts));
}

// The end-to-end suite sees the cases a simulator can make; these are the ones it cannot: the
// other system's errors and the failures of the program itself.
TEST(FailedOperationLine, EachFailureHasItsOwnLine) {
    // The same portDenied is worded by system: on Windows another program holds the port, on posix
    // it just could not be opened. After a sent frame a failed write turns into "not confirmed",
    // but a read stays "not done".
    const struct {
        const char* name;
        CardOperationKind operation;
        std::exception_ptr failure;
        bool commandSent;
        std::string expected;
    } cases[] = {
        {"Windows: another program holds the port", CardOperationKind::write,
         openFailure(DeskSystem::windows, SetupErrorKind::portDenied), false,
         "0312 write not done: another program holds COM3; end it, then write again"},
        {"Windows: the port is busy, not held", CardOperationKind::read,
         openFailure(DeskSystem::windows, SetupErrorKind::portBusy), false,
         "read not done: COM3 could not be opened; check the encoder and its cable, then read again"},
        {"Linux: the port is refused to this user", CardOperationKind::write,
         openFailure(DeskSystem::posix, SetupErrorKind::portDenied), false,
         "0312 write not done: COM3 could not be opened; check the encoder and its cable, then write again"},
        {"Windows: the device is missing", CardOperationKind::write,
         openFailure(DeskSystem::windows, SetupErrorKind::portMissing), false,
         "0312 write not done: COM3 does not exist on this computer; plug the encoder in or choose its port, "
         "then write again"},
        {"no port chosen", CardOperationKind::write, std::make_exception_ptr(NoPortChosenError("unset")),
         false, "0312 write not done: no COM port is chosen; choose the encoder's port, then write again"},
        {"the journal keeps a keyed write from the card", CardOperationKind::write,
         std::make_exception_ptr(JournalUnavailableError()), false,
         "0312 write not done: the card journal cannot record it; tell whoever looks after this computer"},
        {"fields that make no record", CardOperationKind::write,
         std::make_exception_ptr(std::invalid_argument("room number has 3 digits")), false,
         "0312 write not done: room number has 3 digits"},
        {"a failure after a frame went out", CardOperationKind::write,
         std::make_exception_ptr(std::runtime_error("write failed")), true,
         "0312 write not confirmed: write failed; read the card to check"},
        {"a read's failure after its frame", CardOperationKind::read,
         std::make_exception_ptr(std::runtime_error("write failed")), true, "read not done: write failed"},
        {"the port lost", CardOperationKind::write, std::make_exception_ptr(PortLostError("COM3", "gone")),
         true,
         "0312 write not confirmed: the encoder's port was lost during the write; plug the encoder in again "
         "and "
         "read the card to check"},
    };
    for (const auto& c : cases) {
        // Reads get an empty room, so their lines begin with the operation itself. The 3 is the
        // port number that the texts show as COM3.
        EXPECT_EQ(failedOperationLine(c.operation, c.operation == CardOperationKind::write ? "0312" : "", 3,
                                      c.failure, c.commandSent, false),
                  c.expected)
            << c.name;
    }
}

TEST(FailedOperationLine, AReplyIsItsOwnSignAndAMissingOneIsNotAFailedWrite) {
    // No failure and a reply give no line at all, which is nullopt and not an empty string.
    EXPECT_EQ(failedOperationLine(CardOperationKind::write, "0312", 2, nullptr, true, true), std::nullopt);
    EXPECT_EQ(failedOperationLine(CardOperationKind::write, "0312", 2, nullptr, true, false),
              "0312 write not confirmed: the encoder did not answer; read the card to check");
}

TEST(FailedOperationLine, TheRoomStandsFirstWithoutTheMasksBlanks) {
    EXPECT_EQ(clerkOperationLine("12  ", ClerkTextId::writeNoReply),
              "12 write not confirmed: the encoder did not answer; read the card to check");
    // A room of blanks alone must not leave a space at the start of the line.
    EXPECT_EQ(clerkOperationLine("    ", ClerkTextId::writeNoReply),
              "write not confirmed: the encoder did not answer; read the card to check");
    setClerkLanguage(ClerkLanguage::chinese);
    const std::string chinese = clerkOperationLine("0312", ClerkTextId::writeNoReply);
    // English is set again before anything is compared, since later tests in the same process
    // expect English lines.
    setClerkLanguage(ClerkLanguage::english);
    // Big5, as every line of the log.
    EXPECT_EQ(chinese,
              "0312 \xBC\x67\xA5\x64\xA5\xBC\xBD\x54\xBB\x7B\xA1\x47\xC5\xAA\xBC\x67\xA5\x64\xBE\xF7\xA8\x53"
              "\xA6\xB3\xA6\x5E\xC0\xB3\xA1\x41\xBD\xD0\xC5\xAA\xA5\x64\xBD\x54\xBB\x7B");
}

}  // namespace
}  // namespace roomcard
