#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>
#include <QWidget>
#include <optional>

#include "app/qt/tray_icon.h"
#include "app/window_placement.h"

namespace roomcard {

/// The main window's placement for the stored settings, in the window system's terms: the outer
/// frame's rectangle in physical screen pixels. Qt places a window by its frame position and its
/// inner size, so the frame's margins are taken off when a placement is applied.
///
/// The normal rectangle is the one the window last had on the screen in its normal state (or the
/// one applied, until then). A window manager draws other margins around a maximised window and
/// puts a withdrawn one back at its frame's corner, so neither state says where the normal window
/// stood.
///
/// Threads: window thread only.
class QtWindowPlacement final : public QObject, public WindowPlacement {
public:
    QtWindowPlacement(QWidget& window, TrayIcon& tray);

    WindowPlacementRecord current() const override;
    void apply(const WindowPlacementRecord& placement) override;
    void setShowState(StoredShowState state) override;
    int pixelsPerInch() const override;
    int screenWidth() const override;
    int screenHeight() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double scale() const;
    QMargins frameMargins() const;
    /// True while the window is on the screen in its normal state, not maximised or minimised.
    bool showsNormal() const;

    QWidget& window_;
    TrayIcon& tray_;
    /// The frame's margins around the normal window, as the window manager last drew them.
    QMargins knownMargins_;
    /// The outer rectangle of the normal window, in Qt's logical pixels.
    std::optional<QRect> normalOuter_;
    /// The outer size of a placement applied before the window system told the frame's size; it
    /// is made right once the window is on the screen.
    std::optional<QSize> pendingOuterSize_;
};

}  // namespace roomcard
