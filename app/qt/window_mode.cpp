#include "app/modes/window_mode.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "app/core/bridge.h"
#include "app/form/hand_over_queue.h"
#include "app/modes/termination_signals.h"
#include "app/modes/window_mode_driver.h"
#include "app/qt/bridge_window.h"
#include "app/qt/error_message_box.h"
#include "app/qt/port_selection_dialog.h"
#include "app/qt/program_icon.h"
#include "app/qt/qt_window_placement.h"
#include "encoder/encoder_port.h"

namespace roomcard {
namespace {

/// The message box's parent: the window while it is on the screen, else none, so that a box shown
/// while the window is in the tray still appears.
QWidget* visibleOrNull(QWidget& window) {
    return window.isVisible() ? &window : nullptr;
}

/// Qt ends the process itself (qFatal, an abort) when it cannot reach a display. This handler,
/// in place while the application object is made, turns that end into the program's own: a
/// plain message and exit code 2, which a service manager or a script can act on.
QtMessageHandler previousMessageHandler = nullptr;
bool displayUnreachable = false;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("could not connect to display")) ||
        message.contains(QLatin1String("Could not connect to display")) ||
        message.contains(QLatin1String("Failed to create wl_display"))) {
        displayUnreachable = true;
    }
    if (type == QtFatalMsg && displayUnreachable) {
        std::fputs("no display: use --headless\n", stderr);
        std::_Exit(2);
    }
    if (previousMessageHandler != nullptr) {
        previousMessageHandler(type, context, message);
    }
}

/// The Qt view's part of window mode.
class QtWindowModeView final : public WindowModeView {
public:
    QtWindowModeView(QApplication& app, BridgeWindow& window) : app_(app), window_(window) {}

    void showError(const std::string& message) override {
        showErrorMessageBox(message, visibleOrNull(window_));
    }
    void showStartError(const std::string& message) override { showErrorMessageBox(message, nullptr); }
    std::optional<std::uint16_t> promptForPort() override {
        return PortSelectionDialog::ask(probeComPorts, visibleOrNull(window_));
    }
    // Not quit(): Qt 6 first asks every window to close, and this window refuses.
    void requestTerminate() override { QCoreApplication::exit(0); }
    void portChoiceChanged(int itemIndex) override { window_.portChoiceChanged(itemIndex); }
    WindowPlacement& placement() override {
        if (!placement_) {
            placement_.emplace(window_, window_.trayIcon());
        }
        return *placement_;
    }
    void showAndRun(const std::function<void()>& applyStoredSettings) override {
        window_.setBeforeFirstShow([this, applyStoredSettings] {
            applyStoredSettings();
            window_.refreshFromModel();
        });
        window_.completeLoading();
        QObject::connect(&app_, &QGuiApplication::commitDataRequest, &window_,
                         [this](QSessionManager& manager) { window_.refuseSessionEnd(manager); });
        window_.show();
        QApplication::exec();
    }
    void hide() override { window_.hide(); }
    void removeTrayIcon() override { window_.trayIcon().deactivate(); }
    void showTray(const TrayPicture& picture) override { window_.trayIcon().showPicture(picture); }
    void showTrayNotice(const TrayNotice& notice) override { window_.trayIcon().showNotice(notice); }
    void repeatEvery(int intervalMs, std::function<void()> step) override {
        auto* timer = new QTimer(&window_);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(step));
        timer->start(intervalMs);
    }

private:
    QApplication& app_;
    BridgeWindow& window_;
    std::optional<QtWindowPlacement> placement_;
};

}  // namespace

int runWindowMode(int argc, char** argv, const StartOptions& start) {
    // SIGINT and SIGTERM end the program as Exit does. The request is posted to the event
    // loop, which is safe from any thread.
    TerminationSignals terminationSignals([] {
        if (QCoreApplication::instance() != nullptr) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
    });
    previousMessageHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousMessageHandler);
    // Closing the window only hides it; Exit is the one way out.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
    QApplication::setWindowIcon(programIcon());

    HandOverQueue queue;
    queue.bindToCurrentThread();
    Bridge bridge(queue);
    BridgeWindow window(bridge);

    QtWindowModeView view(app, window);
    return runWindowModeWith(bridge, view, start);
}

}  // namespace roomcard
