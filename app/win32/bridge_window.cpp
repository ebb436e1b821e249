#include "app/win32/bridge_window.h"

#include <shellapi.h>

#include <stdexcept>
#include <string>

#include "app/command_line/running_bridge.h"
#include "app/data_folder/data_folder.h"
#include "app/form/window_names.h"
#include "app/win32/big5_wide.h"
#include "app/win32/private_messages.h"
#include "app/win32/window_controls.h"

namespace roomcard::win32 {
namespace {

using namespace design;

constexpr UINT_PTR kHideTimer = 1;
/// The system menu's entry that opens the data folder; system commands are multiples of 16
/// below 0xF000.
constexpr UINT kOpenDataFolder = 0x0010;

/// The registered message by which another process (the installer, through --exit-running)
/// asks this window to end as Exit does.
UINT exitRunningMessage() {
    static const UINT message = RegisterWindowMessageW(kExitRunningMessageName);
    return message;
}

/// A desk looks for its logs in the data folder: the system menu names it and opens it.
void addDataFolderToSystemMenu(HWND window) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    const std::wstring entry = L"Data folder: " + dataFolder(DataScope::user).wstring();
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kOpenDataFolder, entry.c_str());
}

HICON programIcon() {
    // The program's main icon when the executable carries one, else the system's application icon.
    if (const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1))) {
        return icon;
    }
    return LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

}  // namespace

BridgeWindow::BridgeWindow(Bridge& bridge)
    : activityLogList(bridge.activityLog()),
      cardTypeField(bridge.cardFields().cardTypeField),
      hiddenAreaCodeField(bridge.cardFields().hiddenAreaCodeField),
      checkInField(bridge.cardFields().checkInField),
      checkOutField(bridge.cardFields().checkOutField),
      holderField(bridge.cardFields().holderField),
      dispatcherField(bridge.cardFields().dispatcherField),
      reservedField(bridge.cardFields().reservedField),
      roomNumberField(bridge.cardFields().roomNumberField),
      customerNumberField(bridge.cardFields().customerNumberField),
      serialNumberField(bridge.cardFields().serialNumberField),
      areaCodeField(bridge.cardFields().areaCodeField),
      bridge_(bridge) {}

BridgeWindow::~BridgeWindow() {
    bridge_.windowThread().setPostedNotifier({});
    trayIcon_.reset();
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

int BridgeWindow::scaled(int designPixels) const {
    return MulDiv(designPixels, dpi_, 96);
}

int BridgeWindow::panelTop() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    return client.bottom - scaled(kPanelHeight);
}

std::array<MaskedDigitEdit*, 9> BridgeWindow::maskedEdits() {
    return {&checkInField,    &checkOutField,       &holderField,       &dispatcherField, &reservedField,
            &roomNumberField, &customerNumberField, &serialNumberField, &areaCodeField};
}

void BridgeWindow::create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    icon_ = programIcon();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &BridgeWindow::windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon_;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassExW(&windowClass);

    const HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    // The design gives the client area; the frame is what this system's window frame needs.
    RECT outer{0, 0, scaled(kClientWidth), scaled(kClientHeight)};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    hwnd_ =
        CreateWindowExW(0, kWindowClassName, kWindowCaptionWide, WS_OVERLAPPEDWINDOW, kLeft, kTop,
                        outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) {
        throw std::runtime_error("The main window could not be created");
    }
    // "MS Sans Serif", 8 points, the default character set; every control takes the window's font.
    font_ = CreateFontW(-MulDiv(kFontPoints, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    createControls();
    layout();
    addDataFolderToSystemMenu(hwnd_);

    trayIcon_ = std::make_unique<TrayIcon>(hwnd_, icon_);
    trayIcon_->setDoubleClicked([this] { onTrayDoubleClick(); });

    // Any thread: a step was handed over to the window thread; the message loop serves it.
    const HWND target = hwnd_;
    bridge_.windowThread().setPostedNotifier([target] { PostMessageW(target, kServeHandOvers, 0, 0); });
}

HWND BridgeWindow::createButton(const wchar_t* caption, int id) {
    return CreateWindowExW(
        0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, 0, 0, 0,
        hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void BridgeWindow::createControls() {
    // Created in the design's tab order: the keyboard moves through the controls in the order
    // in which they were created. The log list comes before the panel.
    activityLogList.create(hwnd_, kActivityLogList, scaled(kLineHeight));
    portChoice.create(hwnd_, kPortChoiceFirst);
    // The design checks item 1 without a click: the port number stays Bridge's own.
    portChoice.setItemIndex(bridge_.portChoiceIndex());
    readButton = createButton(big5ToWide(kReadCaption).c_str(), kReadButton);
    exitButton = createButton(L"Exit", kExitButton);
    cardTypeField.create(hwnd_, kCardTypeField);
    hiddenAreaCodeField.create(hwnd_, kHiddenAreaCodeField);
    ShowWindow(hiddenAreaCodeField.hwnd(), SW_HIDE);
    checkInField.create(hwnd_, kCheckInField);
    checkOutField.create(hwnd_, kCheckOutField);
    holderField.create(hwnd_, kHolderField);
    dispatcherField.create(hwnd_, kDispatcherField);
    reservedField.create(hwnd_, kReservedField);
    roomNumberField.create(hwnd_, kRoomNumberField);
    customerNumberField.create(hwnd_, kCustomerNumberField);
    writeCardButton = createButton(big5ToWide(kWriteCaption).c_str(), kWriteCardButton);
    serialNumberField.create(hwnd_, kSNumberField);
    areaCodeField.create(hwnd_, kAreaCodeField);

    for (MaskedDigitEdit* edit : maskedEdits()) {
        edit->setErrorReporter([this](const std::string& message) {
            bridge_.runGuarded([&] { throw std::runtime_error(message); });
        });
    }
    EnumChildWindows(
        hwnd_,
        [](HWND child, LPARAM font) -> BOOL {
            SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(font_));
    // The narrowest card fields hold their digits only without inner margins; a new font sets the
    // margins again, so this comes after it.
    for (const FieldControl& field : kFieldPlaces) {
        SendMessageW(GetDlgItem(hwnd_, field.id), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    }
}

void BridgeWindow::layout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int top = panelTop();
    // The list fills the client area above the panel, which lies along the bottom edge.
    MoveWindow(activityLogList.hwnd(), 0, 0, client.right, std::max(0, top), TRUE);
    const auto place = [&](HWND control, const PanelRect& r) {
        MoveWindow(control, scaled(r.left), top + scaled(r.top), scaled(r.width), scaled(r.height), TRUE);
    };
    portChoice.place(scaled(kPortChoiceRect.left), top + scaled(kPortChoiceRect.top),
                     scaled(kPortChoiceRect.width), scaled(kPortChoiceRect.height), scaled(kLineHeight));
    place(exitButton, kExitButtonRect);
    place(readButton, kReadButtonRect);
    place(writeCardButton, kWriteCardButtonRect);
    place(hiddenAreaCodeField.hwnd(), kHiddenAreaCodeFieldRect);
    for (const FieldControl& field : kFieldPlaces) {
        place(GetDlgItem(hwnd_, field.id),
              PanelRect{field.place.left, kFieldTop, field.place.width, kFieldHeight});
    }
    RECT panel{0, top, client.right, client.bottom};
    InvalidateRect(hwnd_, &panel, TRUE);
}

void BridgeWindow::paintPanel() {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(hwnd_, &paint);
    RECT client{};
    GetClientRect(hwnd_, &client);
    RECT panel{0, panelTop(), client.right, client.bottom};
    // The panel's raised bevel.
    DrawEdge(dc, &panel, BDR_RAISEDINNER, BF_RECT);
    EndPaint(hwnd_, &paint);
}

void BridgeWindow::completeLoading() {
    trayIcon_->activate();
    SetTimer(hwnd_, kHideTimer, 1000, nullptr);
}

void BridgeWindow::showFirst(int showCommand) {
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    SetFocus(activityLogList.hwnd());
}

void BridgeWindow::refreshFromModel() {
    for (MaskedDigitEdit* edit : maskedEdits()) {
        edit->refreshFromModel();
    }
    cardTypeField.refreshFromModel();
    hiddenAreaCodeField.refreshFromModel();
    if (portChoice.itemIndex() != bridge_.portChoiceIndex()) {
        portChoice.setItemIndex(bridge_.portChoiceIndex());
    }
}

bool BridgeWindow::fieldErrorPending() const {
    for (const MaskedDigitEdit* edit :
         {&checkInField, &checkOutField, &holderField, &dispatcherField, &reservedField, &roomNumberField,
          &customerNumberField, &serialNumberField, &areaCodeField}) {
        if (edit->reportPending()) {
            return true;
        }
    }
    return false;
}

void BridgeWindow::runHandler(const std::function<void()>& handler) {
    bridge_.runGuarded(handler);
    refreshFromModel();
}

void BridgeWindow::command(int id, int code, HWND control) {
    if (control == nullptr || code != BN_CLICKED) {
        // IDOK and IDCANCEL from the keyboard navigation (Enter, Esc) have nothing to do here.
        return;
    }
    if (fieldErrorPending()) {
        // The click that took the focus from a field left unfilled does not run: the field's error
        // comes first, and the radio group shows the port item in force again.
        refreshFromModel();
        return;
    }
    if (const auto item = portChoice.itemOfControl(id)) {
        if (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) {
            runHandler([&] { bridge_.setPortChoiceIndex(*item); });
        }
        return;
    }
    switch (id) {
        case kReadButton:
            runHandler([&] { bridge_.readCard(); });
            break;
        case kExitButton:
            runHandler([&] { bridge_.exitProgram(); });
            break;
        case kWriteCardButton:
            runHandler([&] { bridge_.writeCard(); });
            break;
        default:
            break;
    }
}

void BridgeWindow::hideAfterStart() {
    KillTimer(hwnd_, kHideTimer);
    trayIcon_->hideToTray();
}

void BridgeWindow::hideToTrayOnClose() {
    trayIcon_->hideToTray();
}

void BridgeWindow::onTrayDoubleClick() {
    trayIcon_->showFromTray();
}

LRESULT CALLBACK BridgeWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<BridgeWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<BridgeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT BridgeWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (trayIcon_ && message == trayIcon_->taskbarCreatedMessage()) {
        trayIcon_->taskbarCreated();
        return 0;
    }
    switch (message) {
        case kServeHandOvers:
            if (bridge_.windowThread().serve() > 0) {
                refreshFromModel();
            }
            return 0;
        case kLogGrew:
            activityLogList.showNewLines();
            return 0;
        case kTrayNotify:
            if (trayIcon_) {
                trayIcon_->notify(lParam);
            }
            return 0;
        case kTerminate:
            PostQuitMessage(0);
            return 0;
        case WM_TIMER:
            if (wParam == kHideTimer) {
                hideAfterStart();
            }
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == kOpenDataFolder) {
                bridge_.runGuarded([&] {
                    ShellExecuteW(hwnd_, L"open", makeDataFolder(DataScope::user).wstring().c_str(), nullptr,
                                  nullptr, SW_SHOWNORMAL);
                });
                return 0;
            }
            // The minimise button and the system menu's Minimise hide to the tray; the window
            // is then already minimised, so the command has nothing left to do.
            if (wParam == SC_MINIMIZE && trayIcon_ && trayIcon_->active()) {
                trayIcon_->hideToTray();
                return 0;
            }
            break;
        case WM_CLOSE:
            // The window never closes; only Exit ends the program.
            hideToTrayOnClose();
            return 0;
        case WM_QUERYENDSESSION:
            // A logoff or shutdown is refused, and the window hides as for any close request.
            hideToTrayOnClose();
            return FALSE;
        case WM_COMMAND:
            command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item->CtlID == kActivityLogList) {
                activityLogList.measureItem(*item);
                return TRUE;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID == kActivityLogList) {
                activityLogList.drawItem(*item);
                return TRUE;
            }
            break;
        }
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) {
                layout();
            }
            return 0;
        case WM_PAINT:
            paintPanel();
            return 0;
        case WM_ACTIVATE:
            // The control that had the focus gets it back when the window is active again.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus != nullptr && IsChild(hwnd_, focus)) {
                    focusBeforeDeactivation_ = focus;
                }
            } else if (focusBeforeDeactivation_ != nullptr && IsWindow(focusBeforeDeactivation_)) {
                SetFocus(focusBeforeDeactivation_);
                return 0;
            }
            break;
        default:
            if (message == exitRunningMessage()) {
                // Posted, so that the sender has its answer before the orderly end begins.
                PostMessageW(hwnd_, kTerminate, 0, 0);
                return kExitRunningAnswer;
            }
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace roomcard::win32
