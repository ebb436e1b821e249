#include "app/win32/form1_window.h"

#include <shellapi.h>

#include <stdexcept>
#include <string>

#include "app/data_folder.h"
#include "app/running_bridge.h"
#include "app/win32/big5_wide.h"
#include "app/win32/form1_design.h"
#include "app/win32/private_messages.h"
#include "app/window_names.h"

namespace roomcard::win32 {
namespace {

using namespace design;

constexpr UINT_PTR kTimer1 = 1;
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

Form1Window::Form1Window(TForm1& form)
    : ListBox1(form.listBox1()),
      edCardType(form.cardFields().edCardType),
      edAreaCode1(form.cardFields().edAreaCode1),
      edCI(form.cardFields().edCI),
      edCO(form.cardFields().edCO),
      edHolder(form.cardFields().edHolder),
      edDispatcher(form.cardFields().edDispatcher),
      edReserved(form.cardFields().edReserved),
      edRoomNo(form.cardFields().edRoomNo),
      edCustNo(form.cardFields().edCustNo),
      edSNo(form.cardFields().edSNo),
      edAreaCode(form.cardFields().edAreaCode),
      form_(form) {}

Form1Window::~Form1Window() {
    form_.windowThread().setPostedNotifier({});
    trayIcon_.reset();
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

int Form1Window::scaled(int designPixels) const {
    return MulDiv(designPixels, dpi_, 96);
}

int Form1Window::panelTop() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    return client.bottom - scaled(kPanelHeight);
}

std::array<MaskedDigitEdit*, 9> Form1Window::maskedEdits() {
    return {&edCI, &edCO, &edHolder, &edDispatcher, &edReserved, &edRoomNo, &edCustNo, &edSNo, &edAreaCode};
}

void Form1Window::create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    icon_ = programIcon();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Form1Window::windowProc;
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
    trayIcon_->setDoubleClicked([this] { JvTrayIcon1DblClick(); });

    // Any thread: a step was handed over to the window thread; the message loop serves it.
    const HWND target = hwnd_;
    form_.windowThread().setPostedNotifier([target] { PostMessageW(target, kServeHandOvers, 0, 0); });
}

HWND Form1Window::createButton(const wchar_t* caption, int id) {
    return CreateWindowExW(
        0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, 0, 0, 0,
        hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void Form1Window::createControls() {
    // Created in the design's tab order: the keyboard moves through the controls in the order
    // in which they were created. The log list comes before the panel.
    ListBox1.create(hwnd_, kListBox1, scaled(kLineHeight));
    rgPort.create(hwnd_, kRgPortFirst);
    // The design checks item 1 without a click: the port number stays TForm1's own.
    rgPort.setItemIndex(form_.rgPortItemIndex());
    btnRead = createButton(big5ToWide(kReadCaption).c_str(), kBtnRead);
    btnExit = createButton(L"Exit", kBtnExit);
    edCardType.create(hwnd_, kEdCardType);
    edAreaCode1.create(hwnd_, kEdAreaCode1);
    ShowWindow(edAreaCode1.hwnd(), SW_HIDE);
    edCI.create(hwnd_, kEdCI);
    edCO.create(hwnd_, kEdCO);
    edHolder.create(hwnd_, kEdHolder);
    edDispatcher.create(hwnd_, kEdDispatcher);
    edReserved.create(hwnd_, kEdReserved);
    edRoomNo.create(hwnd_, kEdRoomNo);
    edCustNo.create(hwnd_, kEdCustNo);
    btnWriteCard = createButton(big5ToWide(kWriteCaption).c_str(), kBtnWriteCard);
    edSNo.create(hwnd_, kEdSNo);
    edAreaCode.create(hwnd_, kEdAreaCode);

    for (MaskedDigitEdit* edit : maskedEdits()) {
        edit->setErrorReporter([this](const std::string& message) {
            form_.runGuarded([&] { throw std::runtime_error(message); });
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

void Form1Window::layout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int top = panelTop();
    // The list fills the client area above the panel, which lies along the bottom edge.
    MoveWindow(ListBox1.hwnd(), 0, 0, client.right, std::max(0, top), TRUE);
    const auto place = [&](HWND control, const PanelRect& r) {
        MoveWindow(control, scaled(r.left), top + scaled(r.top), scaled(r.width), scaled(r.height), TRUE);
    };
    rgPort.place(scaled(kRgPortRect.left), top + scaled(kRgPortRect.top), scaled(kRgPortRect.width),
                 scaled(kRgPortRect.height), scaled(kLineHeight));
    place(btnExit, kBtnExitRect);
    place(btnRead, kBtnReadRect);
    place(btnWriteCard, kBtnWriteCardRect);
    place(edAreaCode1.hwnd(), kEdAreaCode1Rect);
    for (const FieldControl& field : kFieldPlaces) {
        place(GetDlgItem(hwnd_, field.id),
              PanelRect{field.place.left, kFieldTop, field.place.width, kFieldHeight});
    }
    RECT panel{0, top, client.right, client.bottom};
    InvalidateRect(hwnd_, &panel, TRUE);
}

void Form1Window::paintPanel() {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(hwnd_, &paint);
    RECT client{};
    GetClientRect(hwnd_, &client);
    RECT panel{0, panelTop(), client.right, client.bottom};
    // The panel's raised bevel.
    DrawEdge(dc, &panel, BDR_RAISEDINNER, BF_RECT);
    EndPaint(hwnd_, &paint);
}

void Form1Window::completeLoading() {
    trayIcon_->activate();
    SetTimer(hwnd_, kTimer1, 1000, nullptr);
}

void Form1Window::showFirst(int showCommand) {
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    SetFocus(ListBox1.hwnd());
}

void Form1Window::refreshFromModel() {
    for (MaskedDigitEdit* edit : maskedEdits()) {
        edit->refreshFromModel();
    }
    edCardType.refreshFromModel();
    edAreaCode1.refreshFromModel();
    if (rgPort.itemIndex() != form_.rgPortItemIndex()) {
        rgPort.setItemIndex(form_.rgPortItemIndex());
    }
}

bool Form1Window::fieldErrorPending() const {
    for (const MaskedDigitEdit* edit :
         {&edCI, &edCO, &edHolder, &edDispatcher, &edReserved, &edRoomNo, &edCustNo, &edSNo, &edAreaCode}) {
        if (edit->reportPending()) {
            return true;
        }
    }
    return false;
}

void Form1Window::runHandler(const std::function<void()>& handler) {
    form_.runGuarded(handler);
    refreshFromModel();
}

void Form1Window::command(int id, int code, HWND control) {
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
    if (const auto item = rgPort.itemOfControl(id)) {
        if (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) {
            runHandler([&] { form_.setRgPortItemIndex(*item); });
        }
        return;
    }
    switch (id) {
        case kBtnRead:
            runHandler([&] { form_.btnReadClick(); });
            break;
        case kBtnExit:
            runHandler([&] { form_.btnExitClick(); });
            break;
        case kBtnWriteCard:
            runHandler([&] { form_.btnWriteCardClick(); });
            break;
        default:
            break;
    }
}

void Form1Window::Timer1Timer() {
    KillTimer(hwnd_, kTimer1);
    trayIcon_->hideToTray();
}

void Form1Window::FormCloseQuery() {
    trayIcon_->hideToTray();
}

void Form1Window::JvTrayIcon1DblClick() {
    trayIcon_->showFromTray();
}

LRESULT CALLBACK Form1Window::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Form1Window*>(create->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Form1Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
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

LRESULT Form1Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (trayIcon_ && message == trayIcon_->taskbarCreatedMessage()) {
        trayIcon_->taskbarCreated();
        return 0;
    }
    switch (message) {
        case kServeHandOvers:
            if (form_.windowThread().serve() > 0) {
                refreshFromModel();
            }
            return 0;
        case kLogGrew:
            ListBox1.showNewLines();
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
            if (wParam == kTimer1) {
                Timer1Timer();
            }
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == kOpenDataFolder) {
                form_.runGuarded([&] {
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
            FormCloseQuery();
            return 0;
        case WM_QUERYENDSESSION:
            // A logoff or shutdown is refused, and the window hides as for any close request.
            FormCloseQuery();
            return FALSE;
        case WM_COMMAND:
            command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item->CtlID == kListBox1) {
                ListBox1.measureItem(*item);
                return TRUE;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID == kListBox1) {
                ListBox1.drawItem(*item);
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
