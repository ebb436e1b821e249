/*
 * Builds the tray icon for a state by painting a round badge over the program's icon. The state
 * picks the badge's colour and white symbol; when no badge is due, the program's icon is returned
 * as it is. Nothing is cached here, so each call for a badged state draws all the sizes again.
 */
#include "app/qt/tray_state_icon.h"

#include <QPainter>
#include <QPixmap>

#include "app/qt/program_icon.h"

namespace roomcard {

namespace {

QIcon markedIcon(const QColor& mark, bool bar) {
    QIcon icon;
    // Drawn per size, so that the mark stays a quarter of the icon at every size the tray asks for.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = programIcon().pixmap(size, size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // 0.56 of the width gives a circle of about a quarter of the area: at size 32 the badge is
        // 17.92 wide and starts at 14.08.
        const qreal diameter = size * 0.56;
        const QRectF badge(size - diameter, size - diameter, diameter, diameter);
        painter.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
        painter.setBrush(mark);
        // The inset makes room for the outline, half of which falls outside its path: at size 16
        // it is 1 pixel wide.
        painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        if (bar) {
            painter.drawRect(QRectF(badge.center().x() - diameter * 0.3, badge.center().y() - diameter * 0.1,
                                    diameter * 0.6, diameter * 0.2));
        } else {
            painter.drawEllipse(badge.center(), diameter * 0.16, diameter * 0.16);
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon trayStateIcon(TrayIconKind kind) {
    switch (kind) {
        case TrayIconKind::Running:
            return markedIcon(QColor(0x1E, 0x6F, 0xD9), false);
        case TrayIconKind::Trouble:
            return markedIcon(QColor(0xD9, 0x1E, 0x1E), true);
        case TrayIconKind::Ready:
            break;
    }
    return programIcon();
}

}  // namespace roomcard
