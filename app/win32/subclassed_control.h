#pragma once

#include <windows.h>

namespace roomcard::win32 {

/// A standard control (EDIT) whose messages pass through an object of ours first: handle() sees
/// every message and calls callOriginal() for what the control should still do itself.
///
/// Threads: the window thread, which owns the control.
class SubclassedControl {
public:
    SubclassedControl() = default;
    virtual ~SubclassedControl() = default;
    SubclassedControl(const SubclassedControl&) = delete;
    SubclassedControl& operator=(const SubclassedControl&) = delete;

    HWND hwnd() const { return hwnd_; }

protected:
    /// Takes over the control's messages; the object must outlive the control's use of it.
    void attach(HWND control) {
        hwnd_ = control;
        SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        original_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedControl::dispatch)));
    }

    LRESULT callOriginal(UINT message, WPARAM wParam, LPARAM lParam) {
        return CallWindowProcW(original_, hwnd_, message, wParam, lParam);
    }

    virtual LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    static LRESULT CALLBACK dispatch(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<SubclassedControl*>(GetWindowLongPtrW(control, GWLP_USERDATA));
        if (message == WM_NCDESTROY) {
            // The control goes; give it back its own procedure for its last message.
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->original_));
            const LRESULT result = self->callOriginal(message, wParam, lParam);
            self->hwnd_ = nullptr;
            return result;
        }
        return self->handle(message, wParam, lParam);
    }

    HWND hwnd_ = nullptr;
    WNDPROC original_ = nullptr;
};

}  // namespace roomcard::win32
