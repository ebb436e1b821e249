#include "app/qt/tray_icon.h"

#include <QApplication>
#include <QMouseEvent>

#include "app/big5/big5_text.h"
#include "app/qt/tray_state_icon.h"

namespace roomcard {

TrayIcon::TrayIcon(QWidget& window, const QIcon& icon)
    : window_(window), icon_(icon), clicks_(QApplication::doubleClickInterval()) {
    clock_.start();
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    // On X11 the icon is a small window of Qt's own; its double clicks of the right and middle
    // buttons reach no signal, so they are taken from the event stream.
    qApp->installEventFilter(this);
}

TrayIcon::~TrayIcon() {
    qApp->removeEventFilter(this);
    deactivate();
}

void TrayIcon::activate() {
    active_ = true;
    // Shown even when there is no tray yet: Qt adds the icon when a tray appears, and again when
    // the tray is re-created (X11's tray manager selection, Windows' "TaskbarCreated").
    icon_.show();
}

void TrayIcon::deactivate() {
    active_ = false;
    icon_.hide();
}

namespace {

QString fromBig5(const std::string& text) {
    const std::u16string wide = decodeBig5(text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

}  // namespace

void TrayIcon::showPicture(const TrayPicture& picture) {
    if (picture.icon != kind_) {
        kind_ = picture.icon;
        icon_.setIcon(trayStateIcon(kind_));
    }
    icon_.setToolTip(fromBig5(picture.tooltip));
}

void TrayIcon::showNotice(const TrayNotice& notice) {
    const QSystemTrayIcon::MessageIcon symbol = QSystemTrayIcon::Warning;
    icon_.showMessage(fromBig5(notice.title), fromBig5(notice.text), symbol, 10'000);
}

void TrayIcon::hideToTray() {
    if (!trayAvailable()) {
        // No tray to come back from: the window stays as it is, on the screen or minimised by
        // the window system like any other window, and so within reach.
        return;
    }
    if (!hidden_) {
        stateBeforeHiding_ = window_.windowState() & ~Qt::WindowMinimized;
        geometryBeforeHiding_ = window_.geometry();
        hidden_ = true;
    }
    // A window the window manager has minimised keeps that state while it is hidden: on X11,
    // clearing it maps the window again, and the window manager would list and frame a window
    // that Qt takes for hidden. The state is left when the window comes back.
    window_.hide();
}

void TrayIcon::showFromTray() {
    if (!hidden_ && !window_.isMinimized()) {
        return;
    }
    if (!hidden_) {
        stateBeforeHiding_ = window_.windowState() & ~Qt::WindowMinimized;
        geometryBeforeHiding_ = window_.geometry();
    }
    hidden_ = false;
    // The place first: leaving the minimised state may already map the window.
    if (!(stateBeforeHiding_ & Qt::WindowMaximized) && window_.geometry() != geometryBeforeHiding_) {
        window_.setGeometry(geometryBeforeHiding_);
    }
    window_.setWindowState(stateBeforeHiding_);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void TrayIcon::doubleClick() {
    clicks_.reset();
    if (doubleClicked_) {
        doubleClicked_();
    }
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            doubleClick();
            break;
        case QSystemTrayIcon::Context:
            if (clicks_.click(TrayClickSequence::Button::Right, clock_.elapsed())) {
                doubleClick();
            }
            break;
        case QSystemTrayIcon::MiddleClick:
            if (clicks_.click(TrayClickSequence::Button::Middle, clock_.elapsed())) {
                doubleClick();
            }
            break;
        default:
            // Single clicks and keyboard selection do nothing.
            break;
    }
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched->inherits("QSystemTrayIconSys")) {
        // The left button's double click arrives as the DoubleClick activation as well.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            doubleClick();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace roomcard
