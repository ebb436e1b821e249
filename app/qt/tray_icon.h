#pragma once

#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>

#include "app/form/tray_click_sequence.h"
#include "app/tray_state/tray_notices.h"
#include "app/tray_state/tray_picture.h"

namespace roomcard {

/// The notification-area icon `trayIcon` and the main window's life in the tray: hiding to it
/// and showing from it. The icon tells the card desk's state in its picture and tooltip and
/// shows notifications; it has no menu, and a double click with any button is its only event.
///
/// Threads: window thread only.
class TrayIcon final : public QObject {
public:
    TrayIcon(QWidget& window, const QIcon& icon);
    ~TrayIcon() override;

    /// Adds the icon. When there is no tray yet, or the tray goes and comes back, the icon is
    /// added as soon as a tray is there.
    void activate();
    /// Removes the icon (the end of the program).
    void deactivate();
    bool isActive() const { return active_; }

    /// True while a notification area is there to hold the icon (Qt's own answer unless
    /// replaced: the offscreen platform of the widget tests has none and stands in for one).
    bool trayAvailable() const {
        return availability_ ? availability_() : QSystemTrayIcon::isSystemTrayAvailable();
    }
    void setTrayAvailability(std::function<bool()> probe) { availability_ = std::move(probe); }

    /// `HideToTray`: the window and its taskbar entry disappear; the icon stays. Without a
    /// notification area the window would be lost, so it is left alone: a close request leaves
    /// it up, a minimise minimises it as for any window.
    void hideToTray();
    /// `ShowFromTray`: a window hidden to the tray (or minimised) comes back to its last place; a
    /// window that is already visible is left as it is, not even brought to the front.
    void showFromTray();
    /// True while the window is hidden to the tray: the application is minimised.
    bool hiddenToTray() const { return hidden_; }
    /// True when the window was maximised as it went to the tray.
    bool maximisedBeforeHiding() const { return stateBeforeHiding_ & Qt::WindowMaximized; }

    /// `OnDblClick`: told of a double click on the icon with any button.
    void setDoubleClicked(std::function<void()> handler) { doubleClicked_ = std::move(handler); }

    /// Draws the desk's state: the icon of its kind and the tooltip (Big5).
    void showPicture(const TrayPicture& picture);
    /// The desktop's notification from the icon (Big5 texts).
    void showNotice(const TrayNotice& notice);
    /// The kind of icon shown now.
    TrayIconKind iconKind() const { return kind_; }

    QSystemTrayIcon& icon() { return icon_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void doubleClick();

    QWidget& window_;
    QSystemTrayIcon icon_;
    bool active_ = false;
    TrayIconKind kind_ = TrayIconKind::Ready;
    bool hidden_ = false;
    Qt::WindowStates stateBeforeHiding_;
    QRect geometryBeforeHiding_;
    TrayClickSequence clicks_;
    QElapsedTimer clock_;
    std::function<void()> doubleClicked_;
    std::function<bool()> availability_;
};

}  // namespace roomcard
