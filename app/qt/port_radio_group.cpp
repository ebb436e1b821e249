#include "app/qt/port_radio_group.h"

#include <algorithm>

namespace roomcard {

namespace {
constexpr int kColumns = 4;
constexpr int kRows = 4;

/// A style sheet rule that gives the group and its items `font`.
QString fontRule(const QFont& font) {
    const QString size = font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                              : QStringLiteral("%1pt").arg(font.pointSizeF());
    return QStringLiteral("QGroupBox, QRadioButton { font-family: \"%1\"; font-size: %2; }")
        .arg(font.family(), size);
}
}  // namespace

PortRadioGroup::PortRadioGroup(QWidget* parent) : QGroupBox(QStringLiteral(" COM"), parent) {
    for (int i = 0; i < kItems; ++i) {
        auto* button = new QRadioButton(i == 0 ? QStringLiteral("X") : QString::number(i), this);
        items_[static_cast<std::size_t>(i)] = button;
        group_.addButton(button, i);
    }
    // idClicked comes from the operator only (mouse, keyboard), never from setChecked().
    connect(&group_, &QButtonGroup::idClicked, this, [this](int index) {
        if (clicked_) {
            clicked_(index);
        }
    });
    connect(&group_, &QButtonGroup::idToggled, this, [this](int, bool) { placeTabStop(); });
    // Sixteen items in a box 66 pixels high: the title sits on the frame line and the indicators
    // are small, as in a radio group of the design. A widget with a style sheet of its own takes
    // the application's font rather than its parent's, so the sheet names the parent's font.
    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0px; }"
                                 "QRadioButton { spacing: 3px; }"
                                 "QRadioButton::indicator { width: 9px; height: 9px; }") +
                  fontRule(parent != nullptr ? parent->font() : font()));
    placeItems();
    placeTabStop();
}

void PortRadioGroup::placeTabStop() {
    // The group is one stop in the tab chain, on its checked item ("X" when none is); the arrow
    // keys move between the items, and a click still focuses the item clicked.
    const int checked = group_.checkedId();
    for (int i = 0; i < kItems; ++i) {
        const bool stop = i == (checked >= 0 ? checked : 0);
        items_[static_cast<std::size_t>(i)]->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void PortRadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < kItems) {
        items_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last checked button.
    group_.setExclusive(false);
    for (auto* button : items_) {
        button->setChecked(false);
    }
    group_.setExclusive(true);
    placeTabStop();
}

int PortRadioGroup::itemIndex() const {
    return group_.checkedId();
}

void PortRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    placeItems();
}

void PortRadioGroup::placeItems() {
    // The items share the space under the title's capitals evenly, filled column by column. A
    // row may be a little lower than a line of text: each item is as high as its text needs and
    // reaches into the blank top of the item below, as the design's rows do.
    const int top = fontMetrics().ascent();
    const int columnWidth = (width() - 10) / kColumns;
    const int rowHeight = (height() - 2 - top) / kRows;
    const int itemHeight = std::max(rowHeight, fontMetrics().height());
    for (int i = 0; i < kItems; ++i) {
        const int column = i / kRows;
        const int row = i % kRows;
        items_[static_cast<std::size_t>(i)]->setGeometry(8 + column * columnWidth, top + row * rowHeight,
                                                         columnWidth, itemHeight);
    }
}

}  // namespace roomcard
