#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QWidget>
#include <optional>

#include "app/form/window_placement.h"
#include "app/qt/tray_icon.h"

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

    /// Brings the window to the pending outer rectangle inside a frame with these margins.
    void placePending(const QMargins& margins);

    QWidget& window_;
    TrayIcon& tray_;
    /// The frame's margins around the normal window, as the window manager last drew them.
    QMargins knownMargins_;
    /// The outer rectangle of the normal window, in Qt's logical pixels.
    std::optional<QRect> normalOuter_;
    /// The outer rectangle of a placement applied before the window manager drew the frame. The
    /// window is brought to it once the window manager has laid the window out in its normal state.
    std::optional<QRect> pendingOuter_;
    /// True while a window stored maximised shows normal until it has been placed.
    bool maximiseWhenPlaced_ = false;
    /// True while this placement asks for a geometry: Qt reports the asked geometry at once, before
    /// the window manager has carried it out.
    bool placing_ = false;
};

}  // namespace roomcard
