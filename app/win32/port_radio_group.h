#pragma once

#include <windows.h>

#include <array>
#include <optional>

namespace roomcard::win32 {

/// The radio group `portChoice`: a group box " COM" with the items "X", "1" … "15" in 4 columns of 4,
/// filled column by column. The items form one group for the keyboard: one tab stop (the checked
/// item), the arrow keys move and check within the group.
///
/// Threads: window thread only.
class PortRadioGroup {
public:
    static constexpr int kItems = 16;

    /// Creates the items (control ids firstId … firstId+15) and then the group box, so that the
    /// next control after the items starts a new keyboard group.
    void create(HWND parent, int firstId);

    /// Places the group box at this rectangle of the parent's client area.
    void place(int left, int top, int width, int height, int captionHeight);

    /// Checks item `index` (-1: none) without a click.
    void setItemIndex(int index);
    int itemIndex() const;

    /// The index of the item with this control id, if it is one of ours.
    std::optional<int> itemOfControl(int controlId) const;

    HWND item(int index) const { return items_[static_cast<std::size_t>(index)]; }
    HWND box() const { return box_; }

private:
    std::array<HWND, kItems> items_{};
    HWND box_ = nullptr;
    int firstId_ = 0;
};

}  // namespace roomcard::win32
