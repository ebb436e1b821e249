#include "app/qt/port_radio_group.h"

namespace roomcard {

namespace {
constexpr int kColumns = 4;
constexpr int kRows = 4;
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
    // Sixteen items in a box 66 pixels high: the title sits on the frame line and the indicators
    // are small, as in a radio group of the design. The sheet comes last: a child created under a
    // style sheet does not take its parent's font.
    setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0px; }"
                       "QRadioButton { spacing: 3px; }"
                       "QRadioButton::indicator { width: 9px; height: 9px; }"));
    placeItems();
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
}

int PortRadioGroup::itemIndex() const {
    return group_.checkedId();
}

void PortRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    placeItems();
}

void PortRadioGroup::placeItems() {
    // The items share the space under the title evenly, filled column by column.
    const int top = fontMetrics().height();
    const int columnWidth = (width() - 10) / kColumns;
    const int rowHeight = (height() - 3 - top) / kRows;
    for (int i = 0; i < kItems; ++i) {
        const int column = i / kRows;
        const int row = i % kRows;
        items_[static_cast<std::size_t>(i)]->setGeometry(8 + column * columnWidth, top + row * rowHeight,
                                                         columnWidth, rowHeight);
    }
}

}  // namespace roomcard
