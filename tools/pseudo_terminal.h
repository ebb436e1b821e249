#pragma once

#include <filesystem>
#include <string>

namespace roomcard {

/// A pseudo-terminal pair standing in for a serial line: the program under test opens the
/// slave device like a serial port, the simulator reads and writes the master side.
///
/// Both sides are in raw mode. The pair keeps no descriptor of the slave: a port that another
/// process holds open counts as busy, so the slave is open only while the program under test
/// has it open. While no one has it open, reading the master fails with EIO and polling it
/// reports a hang-up; what the master writes meanwhile waits for the next opener.
class PseudoTerminal {
public:
    /// Opens the pair; throws std::system_error when the system refuses.
    PseudoTerminal();
    /// Closes both sides and removes the link, if any.
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    /// The master side's descriptor, non-blocking.
    int masterFd() const { return master_; }

    /// The slave device's name, such as /dev/pts/3.
    const std::string& slavePath() const { return slavePath_; }

    /// Links the slave device as `linkPath` (folders created, an older entry replaced). Throws
    /// std::runtime_error when the link belongs to another running simulator.
    void link(const std::filesystem::path& linkPath);

    /// Removes the link made by link().
    void unlink();

    /// Gives up the master descriptor to the caller, who closes it from then on.
    int releaseMaster();

    /// Closes the master; a program holding the slave then reads an error.
    void close();

private:
    int master_ = -1;
    std::string slavePath_;
    std::filesystem::path link_;
    int owner_ = -1;  // locked while the link is ours
    std::filesystem::path ownerPath_;
};

}  // namespace roomcard
