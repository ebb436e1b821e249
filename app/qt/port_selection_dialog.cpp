/*
 * Offers the probed serial ports in a fixed-size modal dialog and turns the operator's choice back
 * into a port number. ask() probes first, then runs the dialog and reads the choice only after OK.
 * The number is kept only in the entry's text, so the "COM%1" format and the parsing in
 * chosenPort() must change together.
 */
#include "app/qt/port_selection_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace roomcard {

PortSelectionDialog::PortSelectionDialog(const std::vector<std::uint16_t>& ports, QWidget* parent)
    : QDialog(parent),
      ports_(new QComboBox(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Select Port"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The configured serial port is not valid."), this));
    layout->addWidget(new QLabel(QStringLiteral("Please choose another port."), this));
    ports_->setEditable(false);
    for (const auto port : ports) {
        ports_->addItem(QStringLiteral("COM%1").arg(port));
    }
    // With no ports the list stays empty but OK still works; chosenPort() then gives nullopt, as
    // Cancel does.
    ports_->setCurrentIndex(ports.empty() ? -1 : 0);
    layout->addWidget(ports_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Not resizable, and centred on the screen rather than on the (often hidden) main window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The size must be settled before the move, which subtracts half of it from the screen's
    // centre.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

std::optional<std::uint16_t> PortSelectionDialog::chosenPort() const {
    bool ok = false;
    // "COM12" leaves "12" and gives 12; an empty text fails to parse and clears ok.
    const uint number = ports_->currentText().mid(3).toUInt(&ok);
    // Without the range check the cast would wrap, turning 65537 into 1.
    if (!ok || number > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(number);
}

std::optional<std::uint16_t> PortSelectionDialog::ask(
    const std::function<std::vector<std::uint16_t>()>& probe, QWidget* parent) {
    // An empty probe function counts as no ports found.
    PortSelectionDialog dialog(probe ? probe() : std::vector<std::uint16_t>{}, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.chosenPort();
}

}  // namespace roomcard
