#include "app/core/bridge.h"

#include <algorithm>
#include <cstring>

#include "app/data_folder/data_folder.h"
#include "base/console_text.h"
#include "base/setup_error_explanation.h"

namespace roomcard {

Bridge::Bridge(HandOverQueue& window)
    : window_(window), desk_(window, fields_, *this), front_(window, desk_, *this) {
    desk_.setWaitingElsewhere([this] { return front_.cardOperationsWaiting(); });
    desk_.setOperationObserver([this](const CardOperationRecord& record) { front_.noteOperation(record); });
    // The thread that runs the operation: the mode hears of it on the window thread, later, so
    // that neither waits for the other (a button's operation runs on the window thread itself).
    desk_.setOperationStarted([this] {
        window_.post([this] {
            if (hooks_.cardOperationStarted) {
                hooks_.cardOperationStarted();
            }
        });
    });
    front_.setOperationEnded([this](const CardOperationRecord& record) {
        window_.post([this, record] {
            if (hooks_.cardOperationEnded) {
                hooks_.cardOperationEnded(record);
            }
        });
    });
}

Bridge::~Bridge() = default;

void Bridge::setHooks(Hooks hooks) {
    hooks_ = std::move(hooks);
    desk_.setPortPrompt(hooks_.promptForPort);
}

void Bridge::setAccessSettings(AccessSettings settings) {
    access_ = std::move(settings);
}

void Bridge::load(std::uint16_t httpPort) {
    // Before the listener starts, so that it is the first line the log receives, before any request's.
    if (const auto warning = openAccessWarning(access_)) {
        printErrorLine("roomcard-bridge: " + *warning);
        addLogLine(*warning);
    }
    desk_.openJournal(journalDirectory_.empty() ? dataFolder(DataScope::user) : journalDirectory_,
                      journalLimits_);
    front_.load(access_, httpPort);
}

void Bridge::end() {
    // Window thread. Each step keeps the request threads away from what the next one ends.
    // 1. No card operation starts any more: those waiting for their turn give up without
    //    touching the encoder (their requests are answered 503); the running one goes on.
    //    Password checks still waiting for their turn are answered 503 rather than run.
    desk_.closeCardTurn();
    front_.closeGate();
    // 2. The listener stops accepting and waits, serving the window thread meanwhile, until
    //    every request thread has ended (the running card operation included) and its answer
    //    has been written.
    runGuarded([&] { front_.stop(); });
    // 3. Nothing else can reach the port now.
    runGuarded([&] { desk_.closePort(); });
    // 4. Errors posted by the port's background work are shown before the form goes.
    window_.serve();
}

void Bridge::setPortChoiceIndex(int index) {
    index = std::clamp(index, -1, 15);
    if (index == portChoiceIndex_) {
        return;
    }
    portChoiceIndex_ = index;
    if (hooks_.portChoiceChanged) {
        hooks_.portChoiceChanged(index);
    }
    // Unchecking every button is no click; checking a new one is.
    if (index >= 0) {
        onPortChoiceClick();
    }
}

void Bridge::exitProgram() {
    if (hooks_.requestTerminate) {
        hooks_.requestTerminate();
    }
}

void Bridge::onPortChoiceClick() {
    setComNumber(static_cast<std::uint16_t>(std::max(portChoiceIndex_, 0)));
}

void Bridge::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ExplainedError& e) {
        // The box shows Big5; without a window the text goes to standard error, in its encoding.
        showError(
            messageWithExplanation(e.what(), hooks_.showError ? e.explanation() : e.terminalExplanation()));
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void Bridge::showError(const std::string& message) {
    if (hooks_.showError) {
        hooks_.showError(message);
    } else {
        printErrorLine(message);
    }
}

void Bridge::addLogLine(std::string_view text) {
    window_.run([&] { log_.insertTop(text); });
}

void Bridge::addPrefixedLogLine(std::string_view prefix, std::string_view text) {
    // Every request passes here four times: an ordinary line is put together on the stack,
    // only a long one costs an allocation.
    char shortLine[512];
    if (prefix.size() + text.size() <= sizeof shortLine) {
        std::memcpy(shortLine, prefix.data(), prefix.size());
        std::memcpy(shortLine + prefix.size(), text.data(), text.size());
        addLogLine(std::string_view(shortLine, prefix.size() + text.size()));
        return;
    }
    std::string line;
    line.reserve(prefix.size() + text.size());
    line.append(prefix).append(text);
    addLogLine(line);
}

void Bridge::addRequestLine(std::string_view text) {
    addPrefixedLogLine("## ", text);
}

void Bridge::addEncoderLine(std::string_view text) {
    addPrefixedLogLine("** ", text);
}

}  // namespace roomcard
