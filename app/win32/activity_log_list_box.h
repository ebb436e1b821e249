#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "app/form/activity_log.h"

namespace roomcard::win32 {

/// `activityLogList`: the activity log as an owner-data list box. The control holds no lines of its own
/// (LBS_NODATA): it knows only how many there are and asks for each visible row as it paints, so
/// a million lines cost the log's bytes and nothing more here.
///
/// New lines are counted as they are inserted and shown in one step from the window's message
/// loop (a posted message), however many came meanwhile.
///
/// Threads: window thread only, like the log itself.
class ActivityLogListBox {
public:
    explicit ActivityLogListBox(ActivityLog& log);
    ~ActivityLogListBox();

    ActivityLogListBox(const ActivityLogListBox&) = delete;
    ActivityLogListBox& operator=(const ActivityLogListBox&) = delete;

    /// Creates the control as a child of `parent`, which receives the kLogGrew message and passes
    /// WM_MEASUREITEM and WM_DRAWITEM on to this object.
    void create(HWND parent, int id, int lineHeight);

    /// kLogGrew: the control takes the log's new line count.
    void showNewLines();

    void measureItem(MEASUREITEMSTRUCT& item) const;
    void drawItem(const DRAWITEMSTRUCT& item) const;

    HWND hwnd() const { return hwnd_; }

private:
    /// Shared with the log's observer, which outlives this object.
    struct Pending {
        HWND parent = nullptr;
        std::size_t lines = 0;
        bool posted = false;
    };

    ActivityLog& log_;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    HWND hwnd_ = nullptr;
    int lineHeight_ = 13;
};

}  // namespace roomcard::win32
