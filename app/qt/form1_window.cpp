#include "app/qt/form1_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/big5_text.h"
#include "app/form1_design.h"
#include "app/qt/program_icon.h"
#include "app/qt/window_font.h"
#include "app/window_names.h"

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

Form1Window::Form1Window(TForm1& form, QWidget* parent) : QWidget(parent), form_(form) {
    setWindowTitle(QString::fromLatin1(kWindowCaption));
    setFont(windowFont());
    createControls();
    setTabOrder();
    // move() places the frame; resize() sets the client area.
    move(kLeft, kTop);
    resize(kClientWidth, kClientHeight);

    setWindowIcon(programIcon());
    trayIcon_ = std::make_unique<TrayIcon>(*this, programIcon());
    trayIcon_->setDoubleClicked([this] { JvTrayIcon1DblClick(); });
    timer1_.setSingleShot(true);
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, &Form1Window::Timer1Timer);

    // Any thread: a step was handed over to the window thread. The event loop serves it and then
    // shows the card fields the step may have set.
    form_.windowThread().setPostedNotifier([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (form_.windowThread().serve() > 0) {
                    refreshFromModel();
                }
            },
            Qt::QueuedConnection);
    });
}

Form1Window::~Form1Window() {
    form_.windowThread().setPostedNotifier({});
}

void Form1Window::createControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ListBox1 = new QListView(this);
    logModel_ = std::make_unique<ActivityLogModel>(form_.listBox1());
    ListBox1->setModel(logModel_.get());
    ListBox1->setUniformItemSizes(true);
    // A list view lays out every row again for each new line: tens of milliseconds at a million
    // lines. In batches the top rows, where new lines appear, come first and the rest follows
    // between events, so the window stays responsive however long the log grows.
    ListBox1->setLayoutMode(QListView::Batched);
    ListBox1->setBatchSize(10000);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setTextElideMode(Qt::ElideNone);
    ListBox1->setWordWrap(false);
    layout->addWidget(ListBox1, 1);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedHeight(kPanelHeight);
    layout->addWidget(Panel1);

    rgPort = new PortRadioGroup(Panel1);
    rgPort->setGeometry(panelRect(kRgPortRect));
    // The design checks item 1 without a click: the port number stays TForm1's own.
    rgPort->setItemIndex(form_.rgPortItemIndex());
    rgPort->setItemClicked([this](int index) { runHandler([&] { form_.setRgPortItemIndex(index); }); });

    btnRead = new QPushButton(big5(kReadCaption), Panel1);
    btnRead->setGeometry(panelRect(kBtnReadRect));
    connect(btnRead, &QPushButton::clicked, this, [this] { runHandler([&] { form_.btnReadClick(); }); });

    btnExit = new QPushButton(QStringLiteral("Exit"), Panel1);
    btnExit->setGeometry(panelRect(kBtnExitRect));
    connect(btnExit, &QPushButton::clicked, this, [this] { runHandler([&] { form_.btnExitClick(); }); });

    CardFields& fields = form_.cardFields();
    edCardType = numericEdit(fields.edCardType, kEdCardTypePlace);
    edAreaCode1 = numericEdit(fields.edAreaCode1, {kEdAreaCode1Rect.left, kEdAreaCode1Rect.width});
    edAreaCode1->setGeometry(panelRect(kEdAreaCode1Rect));
    edAreaCode1->hide();
    edCI = maskedEdit(fields.edCI, kEdCIPlace);
    edCO = maskedEdit(fields.edCO, kEdCOPlace);
    edHolder = maskedEdit(fields.edHolder, kEdHolderPlace);
    edDispatcher = maskedEdit(fields.edDispatcher, kEdDispatcherPlace);
    edReserved = maskedEdit(fields.edReserved, kEdReservedPlace);
    edRoomNo = maskedEdit(fields.edRoomNo, kEdRoomNoPlace);
    edCustNo = maskedEdit(fields.edCustNo, kEdCustNoPlace);

    btnWriteCard = new QPushButton(big5(kWriteCaption), Panel1);
    btnWriteCard->setGeometry(panelRect(kBtnWriteCardRect));
    connect(btnWriteCard, &QPushButton::clicked, this,
            [this] { runHandler([&] { form_.btnWriteCardClick(); }); });

    edSNo = maskedEdit(fields.edSNo, kEdSNoPlace);
    edAreaCode = maskedEdit(fields.edAreaCode, kEdAreaCodePlace);
    // Set last: a child created under a style sheet does not take its parent's font.
    Panel1->setStyleSheet(QString::fromLatin1(kFieldStyle));
}

MaskedDigitEdit* Form1Window::maskedEdit(MaskedDigitField& field, design::FieldPlace place) {
    auto* edit = new MaskedDigitEdit(field, Panel1);
    edit->setGeometry(place.left, kFieldTop, place.width, kFieldHeight);
    edit->setTextMargins(-1, 0, -1, 0);
    edit->setErrorReporter(
        [this](const std::string& message) { form_.runGuarded([&] { throw std::runtime_error(message); }); });
    return edit;
}

NumericEdit* Form1Window::numericEdit(NumericField& field, design::FieldPlace place) {
    auto* edit = new NumericEdit(field, Panel1);
    edit->setGeometry(place.left, kFieldTop, place.width, kFieldHeight);
    edit->setTextMargins(-1, 0, -1, 0);
    return edit;
}

void Form1Window::setTabOrder() {
    // The design's tab order: rgPort 0, btnRead 1, btnExit 2, edCardType 3, edAreaCode1 4, edCI 5
    // ... edAreaCode 14; the log list comes before the panel.
    std::vector<QWidget*> chain{ListBox1};
    for (int i = 0; i < PortRadioGroup::kItems; ++i) {
        chain.push_back(rgPort->item(i));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{btnRead, btnExit, edCardType, edAreaCode1, edCI, edCO,
                                                      edHolder, edDispatcher, edReserved, edRoomNo, edCustNo,
                                                      btnWriteCard, edSNo, edAreaCode}) {
        chain.push_back(w);
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
    ListBox1->setFocus();
}

void Form1Window::completeLoading() {
    trayIcon_->activate();
    timer1_.start();
}

void Form1Window::refreshFromModel() {
    for (auto* edit :
         {edCI, edCO, edHolder, edDispatcher, edReserved, edRoomNo, edCustNo, edSNo, edAreaCode}) {
        edit->refreshFromModel();
    }
    edCardType->refreshFromModel();
    edAreaCode1->refreshFromModel();
    rgPort->setItemIndex(form_.rgPortItemIndex());
}

void Form1Window::setBeep(const std::function<void()>& beep) {
    for (auto* edit :
         {edCI, edCO, edHolder, edDispatcher, edReserved, edRoomNo, edCustNo, edSNo, edAreaCode}) {
        edit->setBeep(beep);
    }
}

void Form1Window::runHandler(const std::function<void()>& handler) {
    form_.runGuarded(handler);
    refreshFromModel();
}

void Form1Window::setVisible(bool visible) {
    if (!visible || shownBefore_) {
        QWidget::setVisible(visible);
        return;
    }
    shownBefore_ = true;
    // The stored settings may show an error box, whose own event loop would let Timer1 hide a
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

void Form1Window::Timer1Timer() {
    timer1_.stop();
    hideOnceATrayIsThere(trayWaitTicks);
}

void Form1Window::hideOnceATrayIsThere(int ticksLeft) {
    // A desktop session may bring its notification area up a little after the program; a tray
    // that comes within a few seconds still takes the window. Without one the window stays up,
    // since hiding it would leave nothing on the screen to bring it back.
    if (trayIcon_->trayAvailable()) {
        trayIcon_->hideToTray();
    } else if (ticksLeft > 0) {
        QTimer::singleShot(trayWaitTick, this, [this, ticksLeft] { hideOnceATrayIsThere(ticksLeft - 1); });
    }
}

void Form1Window::FormCloseQuery() {
    trayIcon_->hideToTray();
}

void Form1Window::JvTrayIcon1DblClick() {
    trayIcon_->showFromTray();
}

void Form1Window::refuseSessionEnd(QSessionManager& manager) {
    // Only a session end that allows a dialog can be refused. The refusal goes to the session
    // manager when this returns; release() would first answer that the end may go on.
    if (manager.allowsInteraction()) {
        manager.cancel();
    }
    FormCloseQuery();
}

void Form1Window::closeEvent(QCloseEvent* event) {
    // The window never closes; only Exit ends the program.
    event->ignore();
    FormCloseQuery();
}

void Form1Window::changeEvent(QEvent* event) {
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
