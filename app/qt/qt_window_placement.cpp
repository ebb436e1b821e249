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
constexpr int kShowMaximised = 3;
constexpr int kFrameWaitMs = 2000;  // a window manager frames a new window in milliseconds
}  // namespace

QtWindowPlacement::QtWindowPlacement(QWidget& window, TrayIcon& tray) : window_(window), tray_(tray) {
    window_.installEventFilter(this);
}

double QtWindowPlacement::scale() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

bool QtWindowPlacement::showsNormal() const {
    return window_.isVisible() && window_.windowHandle() != nullptr && !tray_.hiddenToTray() &&
           !(window_.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

QMargins QtWindowPlacement::frameMargins() const {
    if (showsNormal()) {
        const QMargins margins = window_.windowHandle()->frameMargins();
        if (!margins.isNull()) {
            return margins;
        }
    }
    return knownMargins_;
}

WindowPlacementRecord QtWindowPlacement::current() const {
    WindowPlacementRecord placement;
    // Only Exit saves on purpose, and Exit is pressed in the visible window. An end that comes
    // while the window is in the tray (a signal) stores the state the window comes back in, so
    // that the next start still shows it for its second.
    if (tray_.hiddenToTray() || window_.isMinimized()) {
        placement.showCmd = tray_.maximisedBeforeHiding() ? kShowMaximised : kShowNormal;
    } else {
        placement.showCmd = window_.isMaximized() || maximiseWhenPlaced_ ? kShowMaximised : kShowNormal;
    }
    QRect outer;
    if (showsNormal()) {
        outer = window_.geometry().marginsAdded(frameMargins());
    } else if (normalOuter_) {
        outer = *normalOuter_;
    } else {
        QRect inner = window_.normalGeometry();
        if (!inner.isValid()) {
            inner = window_.geometry();
        }
        outer = inner.marginsAdded(frameMargins());
    }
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
    normalOuter_ = QRect(topLeft, outerSize);
    pendingOuter_.reset();
    if (margins.isNull()) {
        pendingOuter_ = normalOuter_;
    }
}

void QtWindowPlacement::setShowState(StoredShowState state) {
    switch (state) {
        case StoredShowState::Normal:
            maximiseWhenPlaced_ = false;
            window_.setWindowState(window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            break;
        case StoredShowState::Maximised:
            if (pendingOuter_) {
                // A window manager keeps the rectangle a window had before it was maximised and
                // gives it back when the window leaves that state. A window that maps maximised
                // leaves it the rectangle asked for before the frame was known, and after that
                // Qt's frame margins and place lag behind the window manager's. So the window
                // shows normal first, is placed, and then maximised.
                maximiseWhenPlaced_ = true;
                window_.setWindowState(window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
                // A desktop whose window manager never tells a frame (or one without a window
                // manager) still gets the window maximised, at the place as it stands.
                QTimer::singleShot(kFrameWaitMs, this, [this] {
                    if (maximiseWhenPlaced_) {
                        maximiseWhenPlaced_ = false;
                        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
                    }
                });
            } else {
                window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
            }
            break;
        case StoredShowState::Minimised:
            maximiseWhenPlaced_ = false;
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
    // The events of this placement's own request tell what was asked, not what the window
    // manager did.
    if (watched == &window_ && !placing_ &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
         type == QEvent::WindowStateChange) &&
        showsNormal()) {
        // A window manager tells the frame's size only once the window is on the screen.
        const QMargins margins = window_.windowHandle()->frameMargins();
        if (!margins.isNull()) {
            knownMargins_ = margins;
            if (pendingOuter_) {
                placePending(margins);
            } else {
                // The window manager may tell the new size before the new state: a window that
                // leaves the maximised state is looked at again when the state changes.
                normalOuter_ = window_.geometry().marginsAdded(margins);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void QtWindowPlacement::placePending(const QMargins& margins) {
    // The inner rectangle is asked for whole, its place included, from the margins just read.
    const QRect inner = pendingOuter_->marginsRemoved(margins);
    normalOuter_ = pendingOuter_;
    pendingOuter_.reset();
    placing_ = true;
    if (window_.geometry() != inner) {
        window_.setGeometry(inner);
    }
    if (maximiseWhenPlaced_) {
        // Asked after the place, so that the window manager keeps the place as the normal one.
        maximiseWhenPlaced_ = false;
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
    }
    placing_ = false;
}

}  // namespace roomcard
