#pragma once

#include <QFrame>
#include <QListView>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/core/bridge.h"
#include "app/form/window_design.h"
#include "app/qt/activity_log_model.h"
#include "app/qt/masked_digit_edit.h"
#include "app/qt/numeric_edit.h"
#include "app/qt/port_radio_group.h"
#include "app/qt/tray_icon.h"

namespace roomcard {

/// The main window "reader": the view of Bridge. It shows the activity log above a panel with the
/// port choice, the buttons and the card fields, sends the operator's actions to Bridge's handlers
/// and lives in the tray (`trayIcon`, `hideTimer`).
///
/// Threads: window thread only. Steps that other threads hand over to the window thread are
/// served from this window's event loop for as long as the window exists.
class BridgeWindow final : public QWidget {
public:
    explicit BridgeWindow(Bridge& bridge, QWidget* parent = nullptr);
    ~BridgeWindow() override;

    /// The end of loading: the tray icon is added and `hideTimer` armed.
    void completeLoading();

    /// Shows the card field texts the program set since the last look (handed-over steps, the
    /// handlers, the stored settings).
    void refreshFromModel();

    /// Follows Bridge's port item index (the portChoiceChanged hook).
    void portChoiceChanged(int itemIndex) { portChoice->setItemIndex(itemIndex); }

    /// Runs once, just before the window first appears: the stored settings are applied there.
    void setBeforeFirstShow(std::function<void()> step) { beforeFirstShow_ = std::move(step); }

    /// The sound of a key the card fields refuse.
    void setBeep(const std::function<void()>& beep);

    /// A logoff or shutdown asks whether the session may end: the answer is no, and the window
    /// hides to the tray as for any close request.
    void refuseSessionEnd(QSessionManager& manager);

    // --- handlers of the main window (window thread) ---
    void hideAfterStart();
    /// How long the start-up hide waits for a notification area that is not there yet.
    static constexpr int trayWaitTick = 250;  // ms
    static constexpr int trayWaitTicks = 20;
    void hideToTrayOnClose();
    void onTrayDoubleClick();

    TrayIcon& trayIcon() { return *trayIcon_; }
    QTimer& hideTimer() { return timer1_; }

    // --- the controls, named as the design names them; created in this order ---
    QListView* activityLogList = nullptr;
    QFrame* controlPanel = nullptr;
    PortRadioGroup* portChoice = nullptr;
    QPushButton* readButton = nullptr;
    QPushButton* exitButton = nullptr;
    NumericEdit* cardTypeField = nullptr;
    NumericEdit* hiddenAreaCodeField = nullptr;
    MaskedDigitEdit* checkInField = nullptr;
    MaskedDigitEdit* checkOutField = nullptr;
    MaskedDigitEdit* holderField = nullptr;
    MaskedDigitEdit* dispatcherField = nullptr;
    MaskedDigitEdit* reservedField = nullptr;
    MaskedDigitEdit* roomNumberField = nullptr;
    MaskedDigitEdit* customerNumberField = nullptr;
    QPushButton* writeCardButton = nullptr;
    MaskedDigitEdit* serialNumberField = nullptr;
    MaskedDigitEdit* areaCodeField = nullptr;

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void hideOnceATrayIsThere(int ticksLeft);
    void createControls();
    void setTabOrder();
    /// Runs an operator's handler: an error goes to the message box, changed fields are shown.
    void runHandler(const std::function<void()>& handler);
    MaskedDigitEdit* maskedEdit(MaskedDigitField& field, design::FieldPlace place);
    NumericEdit* numericEdit(NumericField& field, design::FieldPlace place);

    Bridge& bridge_;
    std::unique_ptr<ActivityLogModel> logModel_;
    std::unique_ptr<TrayIcon> trayIcon_;
    QTimer timer1_;
    bool shownBefore_ = false;
    std::function<void()> beforeFirstShow_;
};

}  // namespace roomcard
