#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>

#include "app/core/bridge.h"
#include "app/win32/activity_log_list_box.h"
#include "app/win32/masked_digit_edit.h"
#include "app/win32/numeric_edit.h"
#include "app/win32/port_radio_group.h"
#include "app/win32/tray_icon.h"
#include "app/win32/window_controls.h"

namespace roomcard::win32 {

/// The main window "reader": the Win32 view of Bridge. It shows the activity log above a panel with
/// the port choice, the buttons and the card fields, sends the operator's actions to Bridge's
/// handlers and lives in the tray (`trayIcon`, `hideTimer`).
///
/// Threads: window thread only. Steps that other threads hand over to the window thread arrive as
/// a posted message and are served from this window's message loop (and from any modal loop
/// running on the thread) for as long as the window exists.
class BridgeWindow {
public:
    explicit BridgeWindow(Bridge& bridge);
    ~BridgeWindow();

    BridgeWindow(const BridgeWindow&) = delete;
    BridgeWindow& operator=(const BridgeWindow&) = delete;

    /// Creates the window, hidden, at its design place and size, with every control.
    void create();

    /// The end of loading: the tray icon is added and `hideTimer` armed.
    void completeLoading();

    /// Shows the card field texts and the port item that the program set since the last look.
    void refreshFromModel();

    /// Follows Bridge's port item index (the portChoiceChanged hook).
    void portChoiceChanged(int itemIndex) { portChoice.setItemIndex(itemIndex); }

    /// The first show, with the list of the activity log holding the focus.
    void showFirst(int showCommand);

    // --- handlers of the main window (window thread) ---
    void hideAfterStart();
    void hideToTrayOnClose();
    void onTrayDoubleClick();

    HWND hwnd() const { return hwnd_; }
    TrayIcon& trayIcon() { return *trayIcon_; }

    // --- the controls, named as the design names them ---
    ActivityLogListBox activityLogList;
    PortRadioGroup portChoice;
    HWND readButton = nullptr;
    HWND exitButton = nullptr;
    NumericEdit cardTypeField;
    NumericEdit hiddenAreaCodeField;
    MaskedDigitEdit checkInField;
    MaskedDigitEdit checkOutField;
    MaskedDigitEdit holderField;
    MaskedDigitEdit dispatcherField;
    MaskedDigitEdit reservedField;
    MaskedDigitEdit roomNumberField;
    MaskedDigitEdit customerNumberField;
    HWND writeCardButton = nullptr;
    MaskedDigitEdit serialNumberField;
    MaskedDigitEdit areaCodeField;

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

    Bridge& bridge_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    HICON icon_ = nullptr;
    int dpi_ = 96;
    HWND focusBeforeDeactivation_ = nullptr;
    std::unique_ptr<TrayIcon> trayIcon_;
};

}  // namespace roomcard::win32
