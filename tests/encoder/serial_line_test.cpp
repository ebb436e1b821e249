// The encoder port on the device itself: who else holds the line, the line settings after the
// open, and the modem lines.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "encoder/card_frames.h"
#include "encoder/reply_capture.h"
#include "tests/encoder/encoder_line_fixture.h"
#include "tests/encoder/holding_process.h"
#include "tools/pseudo_terminal.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;

const char* const busyMessage = "ie_Open - device already open";

template <typename Action>
std::string errorOf(Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

/// How many descriptors of this process refer to the character device at `path`.
int descriptorsOn(const std::string& path) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0) {
        return 0;
    }
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat target {};
        if (::stat(entry.path().c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
            target.st_rdev == device.st_rdev) {
            ++count;
        }
    }
    return count;
}

using SerialLineTest = testing::EncoderLineFixture<>;

TEST_F(SerialLineTest, LineHeldOpenByAnotherProgramIsRefusedAndListedAsBusy) {
    constexpr std::uint16_t listable = 9;  // the dialog lists COM1 to COM50
    auto sim = startSim(listable);
    port.setComNumber(listable);
    for (const HolderKind& c : holderKinds(sim->devicePath(), sim->linkPath().string())) {
        {
            HoldingProcess holder(c.path, c.flags);
            EXPECT_EQ(errorOf([&] { port.open(); }), busyMessage) << c.what;
            EXPECT_FALSE(port.isOpen()) << c.what;
            const auto listed = probeComPorts();
            EXPECT_NE(std::find(listed.begin(), listed.end(), listable), listed.end())
                << c.what << ": the dialog still offers a port that someone holds";
        }
        // Once the other program has let go, the port opens and works. The count is taken before
        // the send: the simulator may have the frame before this thread looks again.
        const auto before = sim->commands().size();
        port.open();
        port.sendString(frame012());
        EXPECT_TRUE(sim->waitForCommands(before + 1, 5s)) << c.what;
        port.close();
    }
}

// The simulator holds the line through its master only, so a port it serves is not "held by
// another program", and it keeps answering across cycles in which no one has the line open.
TEST_F(SerialLineTest, SimulatorKeepsNoDescriptorOfTheTerminalSide) {
    auto sim = startSim();
    std::vector<std::string> replies;
    ReplyCapture capture(port, window, [&](std::string_view data) { replies.emplace_back(data); });
    EXPECT_EQ(descriptorsOn(sim->devicePath()), 0);
    for (std::size_t cycle = 1; cycle <= 3; ++cycle) {
        port.open();
        EXPECT_EQ(descriptorsOn(sim->devicePath()), 1) << "only the port's own";
        port.sendString(frame010());
        ASSERT_TRUE(serveUntil([&] { return replies.size() >= cycle; })) << "cycle " << cycle;
        port.close();
        EXPECT_EQ(descriptorsOn(sim->devicePath()), 0);
    }
    EXPECT_EQ(replies, std::vector<std::string>(3, defaultCardText));
}

TEST_F(SerialLineTest, OpenSetsTheLineTo9600BaudEightNoneOneRawWithoutFlowControl) {
    PseudoTerminal line;
    line.link(dir.path() / "config" / "roomcard-bridge" / "ports" / ("COM" + std::to_string(com)));
    // Start from a cooked line, with what the open must clear switched on.
    termios cooked{};
    ASSERT_EQ(::tcgetattr(line.masterFd(), &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP | INPCK;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_cflag |= PARENB | CSTOPB | CRTSCTS;
    ::cfsetispeed(&cooked, B115200);
    ::cfsetospeed(&cooked, B115200);
    ASSERT_EQ(::tcsetattr(line.masterFd(), TCSANOW, &cooked), 0);

    port.open();
    // The master reports the settings of the terminal side, which the port has just made.
    termios tio{};
    ASSERT_EQ(::tcgetattr(line.masterFd(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    struct Flag {
        const char* name;
        tcflag_t field;
        tcflag_t bit;
        bool set;
    };
    const Flag flags[] = {
        {"PARENB (no parity)", tio.c_cflag, PARENB, false},
        {"CSTOPB (one stop bit)", tio.c_cflag, CSTOPB, false},
        {"CRTSCTS (no hardware handshake)", tio.c_cflag, CRTSCTS, false},
        {"CREAD", tio.c_cflag, CREAD, true},
        {"CLOCAL (carrier not watched)", tio.c_cflag, CLOCAL, true},
        {"IXON", tio.c_iflag, IXON, false},
        {"IXOFF", tio.c_iflag, IXOFF, false},
        {"IXANY", tio.c_iflag, IXANY, false},
        {"ICRNL", tio.c_iflag, ICRNL, false},
        {"ISTRIP", tio.c_iflag, ISTRIP, false},
        {"INPCK", tio.c_iflag, INPCK, false},
        {"OPOST", tio.c_oflag, OPOST, false},
        {"ICANON", tio.c_lflag, ICANON, false},
        {"ECHO", tio.c_lflag, ECHO, false},
        {"ISIG", tio.c_lflag, ISIG, false},
        {"IEXTEN", tio.c_lflag, IEXTEN, false},
    };
    for (const auto& f : flags) {
        EXPECT_EQ((f.field & f.bit) != 0, f.set) << f.name;
    }
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    port.close();
}

// A virtual console is a real terminal without modem lines: it refuses DTR and RTS as a serial
// port without them does. Only a pseudo-terminal may pass without them.
TEST_F(SerialLineTest, RealTerminalThatRefusesTheModemLinesFailsTheOpen) {
    const std::string console = "/dev/tty63";
    const int probe = ::open(console.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        GTEST_SKIP() << console << " cannot be opened here: " << std::generic_category().message(errno);
    }
    termios before{};
    const bool saved = ::tcgetattr(probe, &before) == 0;
    int lines = TIOCM_DTR | TIOCM_RTS;
    const bool refuses = ::ioctl(probe, TIOCMBIS, &lines) != 0;
    const int refusal = errno;
    if (!saved || !refuses) {
        ::close(probe);
        GTEST_SKIP() << console << " is no terminal that refuses the modem lines";
    }
    const auto ports = dir.path() / "config" / "roomcard-bridge" / "ports";
    std::filesystem::create_directories(ports);
    std::filesystem::create_symlink(console, ports / "COM208");
    port.setComNumber(208);
    EXPECT_EQ(errorOf([&] { port.open(); }), std::generic_category().message(refusal));
    EXPECT_FALSE(port.isOpen());
    ::tcsetattr(probe, TCSANOW, &before);
    ::close(probe);
}

}  // namespace
}  // namespace roomcard
