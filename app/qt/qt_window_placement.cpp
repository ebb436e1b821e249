#include "app/qt/qt_window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace roomcard {

namespace {
constexpr int kShowNormal = 1;
constexpr int kShowMinimised = 2;
constexpr int kShowMaximised = 3;
constexpr std::uint32_t kRestoreToMaximised = 2;
}  // namespace

QtWindowPlacement::QtWindowPlacement(QWidget& window, TrayIcon& tray) : window_(window), tray_(tray) {
    window_.installEventFilter(this);
}

double QtWindowPlacement::scale() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

QMargins QtWindowPlacement::frameMargins() const {
    if (window_.windowHandle() != nullptr && window_.isVisible()) {
        const QMargins margins = window_.windowHandle()->frameMargins();
        if (!margins.isNull()) {
            return margins;
        }
    }
    return knownMargins_;
}

WindowPlacementRecord QtWindowPlacement::current() const {
    WindowPlacementRecord placement;
    if (tray_.hiddenToTray() || window_.isMinimized()) {
        placement.showCmd = kShowMinimised;
        placement.flags = tray_.maximisedBeforeHiding() ? kRestoreToMaximised : 0;
    } else {
        placement.showCmd = window_.isMaximized() ? kShowMaximised : kShowNormal;
    }
    QRect inner = window_.normalGeometry();
    if (!inner.isValid()) {
        inner = window_.geometry();
    }
    const QRect outer = inner.marginsAdded(frameMargins());
    const double s = scale();
    placement.left = static_cast<int>(std::lround(outer.left() * s));
    placement.top = static_cast<int>(std::lround(outer.top() * s));
    placement.right = static_cast<int>(std::lround((outer.left() + outer.width()) * s));
    placement.bottom = static_cast<int>(std::lround((outer.top() + outer.height()) * s));
    return placement;
}

void QtWindowPlacement::apply(const WindowPlacementRecord& placement) {
    const double s = scale();
    const QPoint topLeft(static_cast<int>(std::lround(placement.left / s)),
                         static_cast<int>(std::lround(placement.top / s)));
    const QSize outerSize(static_cast<int>(std::lround((placement.right - placement.left) / s)),
                          static_cast<int>(std::lround((placement.bottom - placement.top) / s)));
    const QMargins margins = frameMargins();
    // move() places a window by its frame; resize() sets its inner size.
    window_.move(topLeft);
    window_.resize(outerSize.shrunkBy(margins));
    pendingOuterSize_.reset();
    if (margins.isNull()) {
        pendingOuterSize_ = outerSize;
    }
}

void QtWindowPlacement::setShowState(StoredShowState state) {
    switch (state) {
        case StoredShowState::Normal:
            window_.setWindowState(window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            break;
        case StoredShowState::Maximised:
            window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
            break;
        case StoredShowState::Minimised:
            // The window is shown normal first and goes to the tray once the event loop runs.
            QTimer::singleShot(0, &tray_, [this] { tray_.hideToTray(); });
            break;
    }
}

int QtWindowPlacement::pixelsPerInch() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr
               ? static_cast<int>(std::lround(screen->logicalDotsPerInch() * screen->devicePixelRatio()))
               : 96;
}

int QtWindowPlacement::screenWidth() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? static_cast<int>(std::lround(screen->geometry().width() * scale())) : 0;
}

int QtWindowPlacement::screenHeight() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? static_cast<int>(std::lround(screen->geometry().height() * scale())) : 0;
}

bool QtWindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == &window_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
        window_.isVisible() && window_.windowHandle() != nullptr) {
        // A window manager tells the frame's size only once the window is on the screen.
        const QMargins margins = window_.windowHandle()->frameMargins();
        if (!margins.isNull()) {
            knownMargins_ = margins;
            if (pendingOuterSize_ && !window_.isMaximized()) {
                const QSize inner = pendingOuterSize_->shrunkBy(margins);
                pendingOuterSize_.reset();
                window_.resize(inner);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace roomcard
