#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <array>
#include <functional>

namespace roomcard {

/// The COM port choice: a group " COM" of the items "X", "1" ... "15" in four columns of four,
/// filled column by column. It only shows an item index; the index itself is Bridge's.
///
/// Threads: window thread only.
class PortRadioGroup final : public QGroupBox {
public:
    static constexpr int kItems = 16;

    explicit PortRadioGroup(QWidget* parent);

    /// Checks item `index` (-1 unchecks every item) without reporting a click.
    void setItemIndex(int index);
    /// The checked item, -1 when none is.
    int itemIndex() const;

    /// Told of every click on an item by the operator, also on the item already checked.
    void setItemClicked(std::function<void(int index)> clicked) { clicked_ = std::move(clicked); }

    QRadioButton* item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeItems();
    void placeTabStop();

    QButtonGroup group_;
    std::array<QRadioButton*, kItems> items_{};
    std::function<void(int)> clicked_;
};

}  // namespace roomcard
