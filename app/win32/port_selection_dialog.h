#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace roomcard::win32 {

/// The "Select Port" dialog shown when a card operation finds no port chosen: modal, centred on
/// the screen, not resizable; the two lines, a drop-down list of the ports that answered the
/// probe as "COM<n>" (the first preselected), OK (the default button) and Cancel.
///
/// Built from a dialog template in memory. Threads: window thread only.
class PortSelectionDialog {
public:
    /// Shows the dialog for these ports; the chosen port after OK, nullopt after Cancel or a close.
    static std::optional<std::uint16_t> ask(const std::vector<std::uint16_t>& ports, HWND owner);

    /// The number in an entry's text from its fourth character on ("COM4" gives 4); nullopt when
    /// that is no number of 16 bits.
    static std::optional<std::uint16_t> portOfEntry(std::wstring_view entry);

    /// Control ids of the list, for a test that drives the dialog.
    static constexpr int kPortList = 100;
};

}  // namespace roomcard::win32
