#include "app/qt/bridge_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/big5/big5_text.h"
#include "app/form/window_design.h"
#include "app/form/window_names.h"
#include "app/qt/program_icon.h"
#include "app/qt/window_font.h"

namespace roomcard {
namespace {

using namespace design;

QRect panelRect(const PanelRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

QString big5(const char* bytes) {
    return QString::fromStdU16String(decodeBig5(bytes));
}

/// The card fields are as narrow as two digits: a thin border and no padding leave room for them.
constexpr const char* kFieldStyle =
    "QLineEdit { border: 1px solid palette(dark); border-radius: 0px; padding: 0px;"
    " background: palette(base); }";

}  // namespace

BridgeWindow::BridgeWindow(Bridge& bridge, QWidget* parent) : QWidget(parent), bridge_(bridge) {
    setWindowTitle(QString::fromLatin1(kWindowCaption));
    setFont(windowFont());
    createControls();
    setTabOrder();
    // move() places the frame; resize() sets the client area.
    move(kLeft, kTop);
    resize(kClientWidth, kClientHeight);

    setWindowIcon(programIcon());
    trayIcon_ = std::make_unique<TrayIcon>(*this, programIcon());
    trayIcon_->setDoubleClicked([this] { onTrayDoubleClick(); });
    timer1_.setSingleShot(true);
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, &BridgeWindow::hideAfterStart);

    // Any thread: a step was handed over to the window thread. The event loop serves it and then
    // shows the card fields the step may have set.
    bridge_.windowThread().setPostedNotifier([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (bridge_.windowThread().serve() > 0) {
                    refreshFromModel();
                }
            },
            Qt::QueuedConnection);
    });
}

BridgeWindow::~BridgeWindow() {
    bridge_.windowThread().setPostedNotifier({});
}

void BridgeWindow::createControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    activityLogList = new QListView(this);
    logModel_ = std::make_unique<ActivityLogModel>(bridge_.activityLog());
    activityLogList->setModel(logModel_.get());
    activityLogList->setUniformItemSizes(true);
    // A list view lays out every row again for each new line: tens of milliseconds at a million
    // lines. In batches the top rows, where new lines appear, come first and the rest follows
    // between events, so the window stays responsive however long the log grows.
    activityLogList->setLayoutMode(QListView::Batched);
    activityLogList->setBatchSize(10000);
    activityLogList->setSelectionMode(QAbstractItemView::SingleSelection);
    activityLogList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    activityLogList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    activityLogList->setTextElideMode(Qt::ElideNone);
    activityLogList->setWordWrap(false);
    layout->addWidget(activityLogList, 1);

    controlPanel = new QFrame(this);
    controlPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    controlPanel->setFixedHeight(kPanelHeight);
    layout->addWidget(controlPanel);

    portChoice = new PortRadioGroup(controlPanel);
    portChoice->setGeometry(panelRect(kPortChoiceRect));
    // The design checks item 1 without a click: the port number stays Bridge's own.
    portChoice->setItemIndex(bridge_.portChoiceIndex());
    portChoice->setItemClicked([this](int index) { runHandler([&] { bridge_.setPortChoiceIndex(index); }); });

    readButton = new QPushButton(big5(kReadCaption), controlPanel);
    readButton->setGeometry(panelRect(kReadButtonRect));
    connect(readButton, &QPushButton::clicked, this, [this] { runHandler([&] { bridge_.readCard(); }); });

    exitButton = new QPushButton(QStringLiteral("Exit"), controlPanel);
    exitButton->setGeometry(panelRect(kExitButtonRect));
    connect(exitButton, &QPushButton::clicked, this, [this] { runHandler([&] { bridge_.exitProgram(); }); });

    CardFields& fields = bridge_.cardFields();
    cardTypeField = numericEdit(fields.cardTypeField, kCardTypeFieldPlace);
    hiddenAreaCodeField = numericEdit(fields.hiddenAreaCodeField,
                                      {kHiddenAreaCodeFieldRect.left, kHiddenAreaCodeFieldRect.width});
    hiddenAreaCodeField->setGeometry(panelRect(kHiddenAreaCodeFieldRect));
    hiddenAreaCodeField->hide();
    checkInField = maskedEdit(fields.checkInField, kCheckInFieldPlace);
    checkOutField = maskedEdit(fields.checkOutField, kCheckOutFieldPlace);
    holderField = maskedEdit(fields.holderField, kHolderFieldPlace);
    dispatcherField = maskedEdit(fields.dispatcherField, kDispatcherFieldPlace);
    reservedField = maskedEdit(fields.reservedField, kReservedFieldPlace);
    roomNumberField = maskedEdit(fields.roomNumberField, kRoomNumberFieldPlace);
    customerNumberField = maskedEdit(fields.customerNumberField, kCustomerNumberFieldPlace);

    writeCardButton = new QPushButton(big5(kWriteCaption), controlPanel);
    writeCardButton->setGeometry(panelRect(kWriteCardButtonRect));
    connect(writeCardButton, &QPushButton::clicked, this,
            [this] { runHandler([&] { bridge_.writeCard(); }); });

    serialNumberField = maskedEdit(fields.serialNumberField, kSerialNumberFieldPlace);
    areaCodeField = maskedEdit(fields.areaCodeField, kAreaCodeFieldPlace);
    // Set last: a child created under a style sheet does not take its parent's font.
    controlPanel->setStyleSheet(QString::fromLatin1(kFieldStyle));
}

MaskedDigitEdit* BridgeWindow::maskedEdit(MaskedDigitField& field, design::FieldPlace place) {
    auto* edit = new MaskedDigitEdit(field, controlPanel);
    edit->setGeometry(place.left, kFieldTop, place.width, kFieldHeight);
    edit->setTextMargins(-1, 0, -1, 0);
    edit->setErrorReporter([this](const std::string& message) {
        bridge_.runGuarded([&] { throw std::runtime_error(message); });
    });
    return edit;
}

NumericEdit* BridgeWindow::numericEdit(NumericField& field, design::FieldPlace place) {
    auto* edit = new NumericEdit(field, controlPanel);
    edit->setGeometry(place.left, kFieldTop, place.width, kFieldHeight);
    edit->setTextMargins(-1, 0, -1, 0);
    return edit;
}

void BridgeWindow::setTabOrder() {
    // The design's tab order: portChoice 0, readButton 1, exitButton 2, cardTypeField 3, hiddenAreaCodeField
    // 4, checkInField 5
    // ... areaCodeField 14; the log list comes before the panel.
    std::vector<QWidget*> chain{activityLogList};
    for (int i = 0; i < PortRadioGroup::kItems; ++i) {
        chain.push_back(portChoice->item(i));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             readButton, exitButton, cardTypeField, hiddenAreaCodeField, checkInField, checkOutField,
             holderField, dispatcherField, reservedField, roomNumberField, customerNumberField,
             writeCardButton, serialNumberField, areaCodeField}) {
        chain.push_back(w);
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
    activityLogList->setFocus();
}

void BridgeWindow::completeLoading() {
    trayIcon_->activate();
    timer1_.start();
}

void BridgeWindow::refreshFromModel() {
    for (auto* edit : {checkInField, checkOutField, holderField, dispatcherField, reservedField,
                       roomNumberField, customerNumberField, serialNumberField, areaCodeField}) {
        edit->refreshFromModel();
    }
    cardTypeField->refreshFromModel();
    hiddenAreaCodeField->refreshFromModel();
    portChoice->setItemIndex(bridge_.portChoiceIndex());
}

void BridgeWindow::setBeep(const std::function<void()>& beep) {
    for (auto* edit : {checkInField, checkOutField, holderField, dispatcherField, reservedField,
                       roomNumberField, customerNumberField, serialNumberField, areaCodeField}) {
        edit->setBeep(beep);
    }
}

void BridgeWindow::runHandler(const std::function<void()>& handler) {
    bridge_.runGuarded(handler);
    refreshFromModel();
}

void BridgeWindow::setVisible(bool visible) {
    if (!visible || shownBefore_) {
        QWidget::setVisible(visible);
        return;
    }
    shownBefore_ = true;
    // The stored settings may show an error box, whose own event loop would let hideTimer hide a
    // window that is not on the screen yet. The timer waits for the window to appear and then
    // runs the rest of its second; after a box that outlasted it, a whole second, so that the
    // clerk sees the window come and go as at any start.
    const int remaining = timer1_.isActive() ? timer1_.remainingTime() : -1;
    timer1_.stop();
    QElapsedTimer step;
    step.start();
    if (beforeFirstShow_) {
        beforeFirstShow_();
    }
    QWidget::setVisible(true);
    if (remaining >= 0) {
        timer1_.start(step.elapsed() >= remaining ? timer1_.interval() : remaining);
    }
}

void BridgeWindow::hideAfterStart() {
    timer1_.stop();
    hideOnceATrayIsThere(trayWaitTicks);
}

void BridgeWindow::hideOnceATrayIsThere(int ticksLeft) {
    // A desktop session may bring its notification area up a little after the program; a tray
    // that comes within a few seconds still takes the window. Without one the window stays up,
    // since hiding it would leave nothing on the screen to bring it back.
    if (trayIcon_->trayAvailable()) {
        trayIcon_->hideToTray();
    } else if (ticksLeft > 0) {
        QTimer::singleShot(trayWaitTick, this, [this, ticksLeft] { hideOnceATrayIsThere(ticksLeft - 1); });
    }
}

void BridgeWindow::hideToTrayOnClose() {
    trayIcon_->hideToTray();
}

void BridgeWindow::onTrayDoubleClick() {
    trayIcon_->showFromTray();
}

void BridgeWindow::refuseSessionEnd(QSessionManager& manager) {
    // Only a session end that allows a dialog can be refused. The refusal goes to the session
    // manager when this returns; release() would first answer that the end may go on.
    if (manager.allowsInteraction()) {
        manager.cancel();
    }
    hideToTrayOnClose();
}

void BridgeWindow::closeEvent(QCloseEvent* event) {
    // The window never closes; only Exit ends the program.
    event->ignore();
    hideToTrayOnClose();
}

void BridgeWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // A minimise hides to the tray; hiding inside the state change itself confuses some
        // window systems, so it waits for the event loop.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) {
                trayIcon_->hideToTray();
            }
        });
    }
}

}  // namespace roomcard
