#include "app/win32/activity_log_list_box.h"

#include "app/win32/big5_wide.h"
#include "app/win32/private_messages.h"

#include <utility>

namespace roomcard::win32 {

ActivityLogListBox::ActivityLogListBox(ActivityLog& log) : log_(log) {
    // Window thread: a line was inserted. The control learns of it once the loop runs again.
    std::weak_ptr<Pending> weak = pending_;
    ActivityLog::Observer observer;
    observer.afterInsert = [weak](std::string_view) {
        const auto pending = weak.lock();
        if (!pending) {
            return;
        }
        ++pending->lines;
        if (!pending->posted && pending->parent != nullptr) {
            pending->posted = true;
            PostMessageW(pending->parent, kLogGrew, 0, 0);
        }
    };
    log_.addObserver(std::move(observer));
}

ActivityLogListBox::~ActivityLogListBox() = default;

void ActivityLogListBox::create(HWND parent, int id, int lineHeight) {
    lineHeight_ = lineHeight;
    pending_->parent = parent;
    hwnd_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NODATA |
                                LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
                            0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleW(nullptr), nullptr);
    SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, lineHeight_);
    pending_->lines = 0;
    SendMessageW(hwnd_, LB_SETCOUNT, log_.size(), 0);
}

void ActivityLogListBox::showNewLines() {
    const std::size_t added = pending_->lines;
    pending_->lines = 0;
    pending_->posted = false;
    if (hwnd_ == nullptr || added == 0) {
        return;
    }
    // New lines come in on top: the selected line moves down with its text, while the rows in
    // view stay where they are, as when a line is inserted into a list box with items of its own.
    const auto selected = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    const auto top = SendMessageW(hwnd_, LB_GETTOPINDEX, 0, 0);
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd_, LB_SETCOUNT, log_.size(), 0);
    if (selected != LB_ERR) {
        SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(selected) + added, 0);
    }
    SendMessageW(hwnd_, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void ActivityLogListBox::measureItem(MEASUREITEMSTRUCT& item) const {
    item.itemHeight = static_cast<UINT>(lineHeight_);
}

void ActivityLogListBox::drawItem(const DRAWITEMSTRUCT& item) const {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const COLORREF oldBack = SetBkColor(item.hDC, back);
    const COLORREF oldText = SetTextColor(item.hDC, text);
    std::wstring line;
    // The row may lag behind the log by the lines not yet shown; those sit on top.
    const std::size_t row = static_cast<std::size_t>(item.itemID) + pending_->lines;
    if (item.itemID != static_cast<UINT>(-1) && row < log_.size()) {
        line = big5ToWide(log_.shownLineAt(row));
    }
    // A line longer than the list is wide is cut off at the right edge.
    ExtTextOutW(item.hDC, item.rcItem.left + 2, item.rcItem.top, ETO_OPAQUE | ETO_CLIPPED, &item.rcItem,
                line.c_str(), static_cast<UINT>(line.size()), nullptr);
    if ((item.itemState & ODS_FOCUS) != 0) {
        DrawFocusRect(item.hDC, &item.rcItem);
    }
    SetBkColor(item.hDC, oldBack);
    SetTextColor(item.hDC, oldText);
}

}  // namespace roomcard::win32
