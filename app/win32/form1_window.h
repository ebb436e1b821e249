#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>

#include "app/form1.h"
#include "app/win32/activity_log_list_box.h"
#include "app/win32/form1_design.h"
#include "app/win32/masked_digit_edit.h"
#include "app/win32/numeric_edit.h"
#include "app/win32/port_radio_group.h"
#include "app/win32/tray_icon.h"

namespace roomcard::win32 {

/// The main window "reader": the Win32 view of TForm1. It shows the activity log above a panel with
/// the port choice, the buttons and the card fields, sends the operator's actions to TForm1's
/// handlers and lives in the tray (`JvTrayIcon1`, `Timer1`).
///
/// Threads: window thread only. Steps that other threads hand over to the window thread arrive as
/// a posted message and are served from this window's message loop (and from any modal loop
/// running on the thread) for as long as the window exists.
class Form1Window {
public:
    explicit Form1Window(TForm1& form);
    ~Form1Window();

    Form1Window(const Form1Window&) = delete;
    Form1Window& operator=(const Form1Window&) = delete;

    /// Creates the window, hidden, at its design place and size, with every control.
    void create();

    /// The end of loading: the tray icon is added and `Timer1` armed.
    void completeLoading();

    /// Shows the card field texts and the port item that the program set since the last look.
    void refreshFromModel();

    /// Follows TForm1's port item index (the rgPortChanged hook).
    void rgPortChanged(int itemIndex) { rgPort.setItemIndex(itemIndex); }

    /// The first show, with the list of the activity log holding the focus.
    void showFirst(int showCommand);

    // --- handlers of the main window (window thread) ---
    void Timer1Timer();
    void FormCloseQuery();
    void JvTrayIcon1DblClick();

    HWND hwnd() const { return hwnd_; }
    TrayIcon& JvTrayIcon1() { return *trayIcon_; }

    // --- the controls, named as the design names them ---
    ActivityLogListBox ListBox1;
    PortRadioGroup rgPort;
    HWND btnRead = nullptr;
    HWND btnExit = nullptr;
    NumericEdit edCardType;
    NumericEdit edAreaCode1;
    MaskedDigitEdit edCI;
    MaskedDigitEdit edCO;
    MaskedDigitEdit edHolder;
    MaskedDigitEdit edDispatcher;
    MaskedDigitEdit edReserved;
    MaskedDigitEdit edRoomNo;
    MaskedDigitEdit edCustNo;
    HWND btnWriteCard = nullptr;
    MaskedDigitEdit edSNo;
    MaskedDigitEdit edAreaCode;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    HWND createButton(const wchar_t* caption, int id);
    void layout();
    void paintPanel();
    void command(int id, int code, HWND control);
    /// Runs an operator's handler: an error goes to the message box, changed fields are shown.
    void runHandler(const std::function<void()>& handler);
    /// A changed card field left unfilled is about to report its error: clicks wait for it.
    bool fieldErrorPending() const;
    std::array<MaskedDigitEdit*, 9> maskedEdits();
    int scaled(int designPixels) const;
    int panelTop() const;

    TForm1& form_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    HICON icon_ = nullptr;
    int dpi_ = 96;
    HWND focusBeforeDeactivation_ = nullptr;
    std::unique_ptr<TrayIcon> trayIcon_;
};

}  // namespace roomcard::win32
