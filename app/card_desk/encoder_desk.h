#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/card_desk/encoder_replies.h"
#include "app/card_fields/card_field.h"
#include "app/form/hand_over_queue.h"
#include "app/form/operator_notices.h"
#include "base/card_turn.h"
#include "base/monotonic_clock.h"
#include "encoder/card_sequences.h"
#include "encoder/encoder_port.h"
#include "encoder/reply_capture.h"
#include "service/api/api_outcome.h"
#include "service/api/card_api_desk.h"
#include "service/api/card_journal.h"
#include "service/api/card_operation_record.h"
#include "service/api/idempotency_store.h"

namespace roomcard {

/// The card desk: the encoder port with its reply capture, the card turn every card operation
/// takes, the card operations of the buttons, the route and the API, the journal of operations
/// and the encoder's status. The route and the API know it as their CardDesk / CardApiDesk.
///
/// Threads: made, loaded and closed on the window thread. A card operation runs on the thread
/// that asks for it (the window thread for a button, a request thread for HTTP) while it holds
/// the card turn; the card fields belong to the window thread and are touched only in steps
/// handed to it. The port's threads deliver replies through the window thread.
class EncoderDesk final : public CardApiDesk {
public:
    /// `fields` and `notices` outlive the desk.
    EncoderDesk(HandOverQueue& window, CardFields& fields, OperatorNotices& notices);
    ~EncoderDesk() override;

    EncoderDesk(const EncoderDesk&) = delete;
    EncoderDesk& operator=(const EncoderDesk&) = delete;

    /// Window thread, before load: the "Select Port" dialog, asked only on the window thread.
    void setPortPrompt(std::function<std::optional<std::uint16_t>()> prompt);
    /// Before load: card operations that wait elsewhere for their turn (the listener's queue).
    void setWaitingElsewhere(std::function<std::size_t()> waiting) { waitingElsewhere_ = std::move(waiting); }
    /// Before load: told of every card operation the desk journals (a button's or the route's;
    /// the API journals its own), on the thread that ran it.
    void setOperationObserver(std::function<void(const CardOperationRecord&)> observer) {
        operationObserver_ = std::move(observer);
    }

    /// Before load: told as a card operation of any source starts its sequence, on its thread.
    void setOperationStarted(std::function<void()> started) { operationStarted_ = std::move(started); }

    /// At load: opens the journal in `directory` and takes in the keys of its last day.
    void openJournal(const std::filesystem::path& directory, const CardJournal::Limits& limits = {});
    /// The journal and its keys once open; they outlive every request.
    CardJournal* journal() { return journal_.get(); }
    IdempotencyStore* keys() { return keys_.get(); }

    /// `encoderPort.ComNumber`.
    std::uint16_t comNumber() const;
    void setComNumber(std::uint16_t number);

    /// The write-card sequence with the record the fields make; window thread (button).
    void writeCard();
    /// Window thread: a complete encoder reply.
    void onEncoderReply(std::string_view data);
    /// The text of the latest encoder reply; any thread.
    std::string lastReply() const;

    /// The end, window thread: first no card operation starts any more (those waiting give up
    /// without touching the encoder); later, once nothing can reach the port, it closes and the
    /// journal writes its open summaries.
    void closeCardTurn();
    void closePort();

    // CardDesk and CardApiDesk, any thread
    void runAsOneCardOperation(const std::function<void()>& operation) override;
    void showCardFields(const CardFieldValues& values) override;
    void readCard() override;
    void writeCard(const CardFieldValues& values) override;
    std::uint64_t replyCount() const override;
    std::string replySince(std::uint64_t count) const override;
    std::optional<DeliveredReply> replyDeliveredSince(std::uint64_t count) const override;
    std::optional<std::chrono::steady_clock::time_point> firstCommandAt() const override;
    std::string decodeReply(std::string_view bytes) const override;
    EncoderPresence encoderPresence() const override;
    std::size_t cardOperationsWaiting() const override;
    bool cardOperationRunning() const override;
    /// Any thread: when the encoder last replied in this run, on the wall clock; none before.
    std::optional<std::chrono::system_clock::time_point> lastReplyTime() const;

private:
    /// The values a card record was made of, as the journal keeps them.
    struct WrittenValues {
        std::string room;
        std::string checkIn;
        std::string checkOut;
    };
    /// Window thread: the card fields show `values`.
    void showInFields(const CardFieldValues& values);
    /// Window thread: the room, check-in and check-out the fields hold.
    WrittenValues cardFieldValues() const;
    /// Window thread: the card record the fields make now, and the values it was made of.
    std::string takeCardRecord(WrittenValues& written);
    /// Takes the card turn and runs the write-card sequence with the record `composeRecord`
    /// gives; `written` holds the values it was made of once it has been made.
    void runWriteSequence(const std::function<std::string()>& composeRecord,
                          const std::optional<WrittenValues>& written);
    /// A card sequence, told where to note its first command and what to do before its first
    /// frame.
    using CardSequence = std::function<void(const FirstCommandNote&, const BeforeFirstFrame&)>;
    /// Card-turn holder: runs a sequence and journals it: an operation that reaches the encoder
    /// is recorded as started before its first frame and completed after; one that never does
    /// is counted in its client's summary. A write with the values its record was made of
    /// (`written`), or the fields' values when it ended before the record was made.
    void runSequence(const char* operation, const CardSequence& sequence,
                     const std::optional<WrittenValues>* written = nullptr);
    /// The record of an operation of this thread's origin, before its outcome.
    CardOperationRecord originRecord(const char* operation, const WrittenValues* written);
    /// The record of an operation that has ended, with its outcome.
    CardOperationRecord finishedRecord(const char* operation, std::chrono::steady_clock::time_point started,
                                       std::uint64_t repliesBefore, const std::exception_ptr& failure,
                                       const WrittenValues* written);
    /// Takes the card turn; an operation the program's end keeps from it is counted.
    CardTurn::Hold takeCardTurn();
    /// An operation of this thread's origin that never reached the encoder.
    void countUnreached(ApiOutcome outcome);
    void trafficLogNotWritten(const std::filesystem::path& file, const std::string& message);

    HandOverQueue& window_;
    CardFields& fields_;  // the window thread's
    OperatorNotices& notices_;
    std::function<std::optional<std::uint16_t>()> portPrompt_;
    std::function<std::size_t()> waitingElsewhere_;
    std::function<void(const CardOperationRecord&)> operationObserver_;
    std::function<void()> operationStarted_;

    SteadyMonotonicClock clock_;
    EncoderReplies replies_;
    EncoderPort encoderPort_;
    ReplyCapture replyCapture_;
    CardTurn cardTurn_;  // one card operation at a time, buttons and requests alike
    std::unique_ptr<CardJournal> journal_;
    std::unique_ptr<IdempotencyStore> keys_;
    std::atomic<bool> sequenceRunning_{false};
};

}  // namespace roomcard
