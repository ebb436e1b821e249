#include "app/window_mode.h"

#include <QApplication>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "app/form1.h"
#include "app/form_storage.h"
#include "app/hand_over_queue.h"
#include "app/qt/error_message_box.h"
#include "app/qt/form1_window.h"
#include "app/qt/port_selection_dialog.h"
#include "app/qt/program_icon.h"
#include "app/qt/qt_window_placement.h"
#include "app/settings_key.h"
#include "app/termination_signals.h"
#include "app/window_form_load.h"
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
    TForm1 form(queue);
    Form1Window window(form);

    TForm1::Hooks hooks;
    hooks.showError = [&window](const std::string& message) {
        showErrorMessageBox(message, visibleOrNull(window));
    };
    hooks.promptForPort = [&window] {
        return PortSelectionDialog::ask(probeComPorts, visibleOrNull(window));
    };
    // Not quit(): Qt 6 first asks every window to close, and this window refuses.
    hooks.requestTerminate = [] { QCoreApplication::exit(0); };
    hooks.rgPortChanged = [&window](int itemIndex) { window.rgPortChanged(itemIndex); };
    form.setHooks(hooks);

    const auto settingsKey = form1SettingsKey();
    try {
        loadFormForWindow(form, *settingsKey, start);
    } catch (const std::exception& e) {
        showErrorMessageBox(e.what(), nullptr);
        return 1;
    }
    QtWindowPlacement placement(window, window.JvTrayIcon1());
    FormStorage storage(form, *settingsKey, &placement);
    window.setBeforeFirstShow([&] {
        storage.restore();
        window.refreshFromModel();
    });
    window.completeLoading();
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) { window.refuseSessionEnd(manager); });

    window.show();
    QApplication::exec();

    // The orderly end, after Exit: the window goes first, then the HTTP server and the encoder
    // port, the settings are written from the fields that are still there, and the icon leaves
    // the tray before the process ends.
    window.hide();
    form.end();
    storage.save();
    window.JvTrayIcon1().deactivate();
    return 0;
}

}  // namespace roomcard
