#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace roomcard {

/// The "Select Port" dialog shown when a card operation finds no port chosen: the ports that
/// answered the probe as "COM<n>", the first one preselected.
class PortSelectionDialog final : public QDialog {
public:
    PortSelectionDialog(const std::vector<std::uint16_t>& ports, QWidget* parent);

    /// The number in the chosen entry's text from its fourth character on; nullopt when there is
    /// no entry.
    std::optional<std::uint16_t> chosenPort() const;

    QComboBox* portList() const { return ports_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    /// Probes the ports, shows the dialog modally and returns the chosen port after OK; nullopt
    /// after Cancel or a close.
    static std::optional<std::uint16_t> ask(const std::function<std::vector<std::uint16_t>()>& probe,
                                            QWidget* parent);

private:
    QComboBox* ports_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace roomcard
