#include "app/card_desk/encoder_desk.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "app/big5/big5_text.h"
#include "app/card_desk/failed_operation_line.h"
#include "base/console_text.h"
#include "encoder/com_port_name.h"
#include "service/api/card_failure.h"
#include "service/api/journal_unavailable_error.h"
#include "service/api/operation_origin.h"

namespace roomcard {

EncoderDesk::EncoderDesk(HandOverQueue& window, CardFields& fields, OperatorNotices& notices)
    : window_(window),
      fields_(fields),
      notices_(notices),
      encoderPort_(window, clock_),
      replyCapture_(
          encoderPort_, window, [this](std::string_view data) { onEncoderReply(data); },
          [this](const std::string& message) { notices_.showError(message); }),
      cardTurn_(window) {
    replyCapture_.setArrivalNote([this] { replies_.noteArrival(); });
    encoderPort_.setPortPrompt([this]() -> std::optional<std::uint16_t> {
        // Only an operator at the window can answer the dialog; a sequence run by a request, or
        // headless mode, fails with the port's own message instead.
        if (!window_.isCurrent() || !portPrompt_) {
            return std::nullopt;
        }
        return portPrompt_();
    });
    encoderPort_.setTrafficLogFailureHandler(
        [this](const std::filesystem::path& file, const std::string& message) {
            trafficLogNotWritten(file, message);
        });
    encoderPort_.setBackgroundErrorHandler([this](const std::string& message) {
        // Port thread: the error box belongs to the window thread. Nobody waits for it: the port
        // thread goes on, so the card operation and every close can end while the box is up.
        window_.post([this, message] { notices_.showError(message); });
    });
}

EncoderDesk::~EncoderDesk() = default;

void EncoderDesk::setPortPrompt(std::function<std::optional<std::uint16_t>()> prompt) {
    portPrompt_ = std::move(prompt);
}

void EncoderDesk::openJournal(const std::filesystem::path& directory, const CardJournal::Limits& limits) {
    journal_ =
        std::make_unique<CardJournal>(directory, limits, [] { return std::chrono::system_clock::now(); });
    journal_->setFailureReporter([this](const std::string& reason) {
        // Any thread, under the journal's lock, at most once a minute: card operations go on,
        // and only writes with an idempotency key are refused.
        std::cerr << "roomcard-bridge: " << reason
                  << " (card operations go on unjournalled; writes with an Idempotency-Key are refused)"
                  << std::endl;
        window_.post([this, reason] { notices_.addEncoderLine("card journal not written: " + reason); });
    });
    journal_->setNoticeReporter([this](const std::string& notice) {
        window_.post([this, notice] { notices_.addEncoderLine(notice); });
    });
    journal_->open();
    keys_ = std::make_unique<IdempotencyStore>([] { return std::chrono::system_clock::now(); });
    // The keys of the last 24 hours outlive a restart, and a write cut short by one is known;
    // the journal's index gives them without reading the history.
    journal_->forEachKeyedSince(std::chrono::system_clock::now() - std::chrono::hours(24),
                                [this](const CardOperationRecord& record) { keys_->replay(record); });
}

std::uint16_t EncoderDesk::comNumber() const {
    return encoderPort_.comNumber();
}

void EncoderDesk::setComNumber(std::uint16_t number) {
    encoderPort_.setComNumber(number);
}

void EncoderDesk::closeCardTurn() {
    cardTurn_.close();
}

void EncoderDesk::closePort() {
    encoderPort_.close();
    if (journal_) {
        journal_->writeOpenSummaries();
    }
}

CardTurn::Hold EncoderDesk::takeCardTurn() {
    try {
        return cardTurn_.take();
    } catch (const CardTurn::Closed&) {
        // The program's end kept it from the encoder: counted, not recorded one by one.
        countUnreached(ApiOutcome::Ending);
        throw;
    }
}

void EncoderDesk::countUnreached(ApiOutcome outcome) {
    if (journal_) {
        journal_->countUnreached(currentOperationOrigin().address.value_or("operator"), outcomeCode(outcome));
    }
}

void EncoderDesk::readCard() {
    const auto turn = takeCardTurn();
    runSequence("read", [this](const FirstCommandNote& note, const BeforeFirstFrame& beforeFirstFrame) {
        runReadCardSequence(encoderPort_, sleepOnThisThread, note, beforeFirstFrame);
    });
}

void EncoderDesk::writeCard() {
    // A button's handler, on the window thread: the record is taken once the port is open.
    std::optional<WrittenValues> written;
    runWriteSequence(
        [this, &written] {
            std::string record;
            window_.run([&] {
                WrittenValues values;
                record = takeCardRecord(values);
                written = std::move(values);
            });
            return record;
        },
        written);
}

void EncoderDesk::writeCard(const CardFieldValues& values) {
    // Request thread: one step of the window thread shows the values and takes the record they
    // make, so no clerk's edit comes between the two. It comes before the port is opened, so the
    // window shows the request's values even when the port fails.
    std::optional<WrittenValues> written;
    std::string record;
    std::optional<std::string> unmade;
    window_.run([&] {
        showInFields(values);
        try {
            WrittenValues taken;
            record = takeCardRecord(taken);
            written = std::move(taken);
        } catch (const std::exception& e) {
            // Fields that make no record fail the write where the sequence takes the record, as
            // a button's write does: with the port open, and journalled. The text crosses, not
            // the exception object (see HandOverQueue).
            unmade = e.what();
        }
    });
    runWriteSequence(
        [&] {
            if (unmade) {
                throw std::runtime_error(*unmade);
            }
            return record;
        },
        written);
}

void EncoderDesk::runWriteSequence(const std::function<std::string()>& composeRecord,
                                   const std::optional<WrittenValues>& written) {
    const auto turn = takeCardTurn();
    runSequence(
        "write",
        [&](const FirstCommandNote& note, const BeforeFirstFrame& beforeFirstFrame) {
            runWriteCardSequence(
                encoderPort_, composeRecord, [this](std::string_view line) { notices_.addEncoderLine(line); },
                sleepOnThisThread, note, beforeFirstFrame);
        },
        &written);
}

EncoderDesk::WrittenValues EncoderDesk::cardFieldValues() const {
    return {fields_.roomNumberField.text(), fields_.checkInField.text(), fields_.checkOutField.text()};
}

std::string EncoderDesk::takeCardRecord(WrittenValues& written) {
    std::string record = fields_.cardRecord();
    written = cardFieldValues();
    return record;
}

void EncoderDesk::runSequence(const char* operation, const CardSequence& sequence,
                              const std::optional<WrittenValues>* written) {
    const auto started = std::chrono::steady_clock::now();
    const std::uint64_t repliesBefore = replies_.startSequence();
    struct Running {
        std::atomic<bool>& flag;
        explicit Running(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running{sequenceRunning_};
    if (operationStarted_) {
        operationStarted_();
    }
    const OperationOrigin& origin = currentOperationOrigin();
    const auto writtenValues = [&]() -> const WrittenValues* {
        return written != nullptr && written->has_value() ? &**written : nullptr;
    };
    bool reached = false;
    std::optional<std::int64_t> row;
    std::exception_ptr failure;
    try {
        sequence([this](std::chrono::steady_clock::time_point at) { replies_.noteFirstCommand(at); },
                 [&] {
                     // The port is open and the record made: from here the card may be touched,
                     // and the journal knows it before the encoder does.
                     reached = true;
                     if (!journal_) {
                         return;
                     }
                     CardOperationRecord start = originRecord(operation, writtenValues());
                     start.outcome = "started";
                     start.time = std::chrono::system_clock::now();
                     row = journal_->begin(start);
                     if (!row && origin.idempotencyKey) {
                         // A keyed write promises its retry an answer, which rests on this record.
                         throw JournalUnavailableError();
                     }
                 });
    } catch (...) {
        failure = std::current_exception();
    }
    const CardOperationRecord record =
        finishedRecord(operation, started, repliesBefore, failure, writtenValues());
    // Whoever asked, the clerk sees at the desk when a card was not done; a reply shows itself.
    // A read's room is the card's, not known before its reply.
    const CardOperationKind kind =
        record.operation == "read" ? CardOperationKind::read : CardOperationKind::write;
    if (const auto line = failedOperationLine(
            kind, kind == CardOperationKind::write ? record.room.value_or("") : "", encoderPort_.comNumber(),
            failure, firstCommandAt().has_value(), record.outcome == "replied")) {
        notices_.addEncoderLine(*line);
    }
    if (!reached) {
        // Never at the encoder (the port did not open, the record was not made): counted.
        countUnreached(outcomeNamed(record.outcome).value_or(ApiOutcome::InternalError));
    } else if (journal_) {
        if (row) {
            journal_->complete(*row, record);
        } else if (!origin.idempotencyKey) {
            journal_->append(record);
        }
    }
    // The API tells the metrics and the status of its own operations, with what only it knows.
    if (origin.source != OperationSourceKind::Api && operationObserver_) {
        operationObserver_(record);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

CardOperationRecord EncoderDesk::originRecord(const char* operation, const WrittenValues* written) {
    const OperationOrigin& origin = currentOperationOrigin();
    CardOperationRecord record;
    record.source = origin.source;
    record.address = origin.address;
    record.user = origin.user;
    record.requestId = origin.requestId;
    record.idempotencyKey = origin.idempotencyKey;
    record.operation = operation;
    if (record.operation == "write") {
        // The values the written record was made of, whatever the fields show since; a write that
        // ended before its record was made keeps what the fields held, which was to be written.
        WrittenValues values;
        if (written != nullptr) {
            values = *written;
        } else {
            window_.run([&] { values = cardFieldValues(); });
        }
        record.room = std::move(values.room);
        record.checkIn = std::move(values.checkIn);
        record.checkOut = std::move(values.checkOut);
    }
    return record;
}

CardOperationRecord EncoderDesk::finishedRecord(const char* operation,
                                                std::chrono::steady_clock::time_point started,
                                                std::uint64_t repliesBefore,
                                                const std::exception_ptr& failure,
                                                const WrittenValues* written) {
    CardOperationRecord record = originRecord(operation, written);
    const auto firstCommand = firstCommandAt();
    if (failure) {
        const CardFailure named = classifyCardFailure(failure, firstCommand.has_value());
        record.outcome = std::string(outcomeCode(named.outcome));
        record.message = named.message;
    } else if (const auto reply = replyDeliveredSince(repliesBefore)) {
        record.outcome = "replied";
        record.reply = reply->bytes;
        if (firstCommand) {
            record.replyAfterMs = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(reply->deliveredAt - *firstCommand)
                       .count());
        }
    } else {
        record.outcome = "no_reply";
    }
    record.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    record.time = std::chrono::system_clock::now();
    return record;
}

void EncoderDesk::runAsOneCardOperation(const std::function<void()>& operation) {
    // The request's field settings, its sequence and its read of the reply form one unit; the
    // sequence takes the turn again, which the holding thread may do.
    const auto turn = takeCardTurn();
    operation();
}

void EncoderDesk::showCardFields(const CardFieldValues& values) {
    // Request thread: the fields belong to the window thread, which sets them while this waits.
    window_.run([&] { showInFields(values); });
}

void EncoderDesk::showInFields(const CardFieldValues& values) {
    fields_.checkInField.setText(values.checkIn);
    fields_.checkOutField.setText(values.checkOut);
    fields_.roomNumberField.setText(values.roomNumber);
}

void EncoderDesk::onEncoderReply(std::string_view data) {
    notices_.addEncoderLine(replies_.deliver(data));
}

std::string EncoderDesk::lastReply() const {
    return replies_.latest();
}

std::uint64_t EncoderDesk::replyCount() const {
    return replies_.count();
}

std::string EncoderDesk::replySince(std::uint64_t count) const {
    return replies_.textSince(count);
}

std::optional<DeliveredReply> EncoderDesk::replyDeliveredSince(std::uint64_t count) const {
    return replies_.deliveredSince(count);
}

std::optional<std::chrono::steady_clock::time_point> EncoderDesk::firstCommandAt() const {
    return replies_.firstCommandAt();
}

std::string EncoderDesk::decodeReply(std::string_view bytes) const {
    return utf8FromUtf16(decodeBig5(bytes));
}

EncoderPresence EncoderDesk::encoderPresence() const {
    EncoderPresence presence;
    const std::uint16_t number = encoderPort_.comNumber();
    if (number == 0) {
        return presence;
    }
    presence.comPort = number;
    presence.device = devicePathForCom(number);
    // A look at the path, never an open: the status must not disturb an encoder that another
    // program, or the next card operation, is about to use.
    presence.present = devicePresent(*presence.device);
    return presence;
}

std::size_t EncoderDesk::cardOperationsWaiting() const {
    // Any thread. HTTP card requests wait in the listener's queue without a thread; the one
    // whose turn has come may still wait behind a button's operation.
    return (waitingElsewhere_ ? waitingElsewhere_() : 0) + cardTurn_.waiting();
}

bool EncoderDesk::cardOperationRunning() const {
    return sequenceRunning_;
}

std::optional<std::chrono::system_clock::time_point> EncoderDesk::lastReplyTime() const {
    return replies_.latestArrivalTime();
}

void EncoderDesk::trafficLogNotWritten(const std::filesystem::path& file, const std::string& message) {
    // The thread that closed the port: the card operation goes on as it went; the operator and
    // whoever reads the service's standard error learn that the record is missing, and where.
    std::error_code ignored;
    const auto where = std::filesystem::absolute(file, ignored);
    printErrorLine(
        "roomcard-bridge: traffic log " + (where.empty() ? file : where).string() +
        " not written: " + message +
        " (start the bridge in a folder it may write, such as its systemd unit's WorkingDirectory)");
    notices_.addEncoderLine(file.filename().string() + " not written: " + message);
}

}  // namespace roomcard
