#include "app/win32/port_radio_group.h"

#include <string>

namespace roomcard::win32 {
namespace {
constexpr int kColumns = 4;
constexpr int kRows = 4;
}  // namespace

void PortRadioGroup::create(HWND parent, int firstId) {
    firstId_ = firstId;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (int i = 0; i < kItems; ++i) {
        const std::wstring caption = i == 0 ? std::wstring(L"X") : std::to_wstring(i);
        // The first item opens the keyboard group; the button control moves WS_TABSTOP to the
        // checked item itself.
        DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
        if (i == 0) {
            style |= WS_GROUP;
        }
        items_[static_cast<std::size_t>(i)] =
            CreateWindowExW(0, L"BUTTON", caption.c_str(), style, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(firstId + i)), instance, nullptr);
    }
    // The box comes after the items: it closes their group and is painted beneath them.
    box_ = CreateWindowExW(0, L"BUTTON", L" COM",
                           WS_CHILD | WS_VISIBLE | WS_GROUP | WS_CLIPSIBLINGS | BS_GROUPBOX, 0, 0, 0, 0,
                           parent, nullptr, instance, nullptr);
}

void PortRadioGroup::place(int left, int top, int width, int height, int captionHeight) {
    MoveWindow(box_, left, top, width, height, TRUE);
    // The items share the space under the caption evenly, filled column by column.
    const int columnWidth = (width - 10) / kColumns;
    const int rowHeight = (height - 3 - captionHeight) / kRows;
    for (int i = 0; i < kItems; ++i) {
        const int column = i / kRows;
        const int row = i % kRows;
        MoveWindow(items_[static_cast<std::size_t>(i)], left + 8 + column * columnWidth,
                   top + captionHeight + row * rowHeight, columnWidth, rowHeight, TRUE);
    }
}

void PortRadioGroup::setItemIndex(int index) {
    for (int i = 0; i < kItems; ++i) {
        const HWND item = items_[static_cast<std::size_t>(i)];
        SendMessageW(item, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
        // One tab stop for the group: the checked item, or the first one when none is checked.
        const bool stop = i == index || ((index < 0 || index >= kItems) && i == 0);
        LONG_PTR style = GetWindowLongPtrW(item, GWL_STYLE);
        style = stop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(item, GWL_STYLE, style);
    }
}

int PortRadioGroup::itemIndex() const {
    for (int i = 0; i < kItems; ++i) {
        if (SendMessageW(items_[static_cast<std::size_t>(i)], BM_GETCHECK, 0, 0) == BST_CHECKED) {
            return i;
        }
    }
    return -1;
}

std::optional<int> PortRadioGroup::itemOfControl(int controlId) const {
    if (controlId >= firstId_ && controlId < firstId_ + kItems) {
        return controlId - firstId_;
    }
    return std::nullopt;
}

}  // namespace roomcard::win32
