#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/window_thread.h"

namespace roomcard {

/// Lets one card operation at a time use the encoder port, in the order the operations asked
/// (ticket order). The thread that holds the turn may take it again without waiting.
///
/// Waiting goes through WindowThread::waitUntil, so a window thread whose operation is held
/// back keeps running what other threads hand over to it, and the operation ahead can finish.
///
/// At the program's end the turn is closed: from then on no operation gets it, those waiting
/// for it give up, and the one that holds it finishes.
class CardTurn {
public:
    /// Thrown by take() once the turn is closed; the operation has not touched the encoder.
    class Closed : public std::runtime_error {
    public:
        Closed();
    };

    /// The turn, held until destroyed.
    class Hold {
    public:
        Hold(Hold&& other) noexcept : turn_(other.turn_) { other.turn_ = nullptr; }
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() {
            if (turn_ != nullptr) {
                turn_->release();
            }
        }

    private:
        friend class CardTurn;
        explicit Hold(CardTurn& turn) : turn_(&turn) {}
        CardTurn* turn_;
    };

    explicit CardTurn(WindowThread& window);

    CardTurn(const CardTurn&) = delete;
    CardTurn& operator=(const CardTurn&) = delete;

    /// Waits for the turn (at once when this thread holds it already) and holds it. Throws
    /// Closed, instead of waiting or holding, once the turn is closed.
    [[nodiscard]] Hold take();

    /// Any thread, once, at the end: no operation gets the turn any more; those that wait for
    /// it give up with Closed. The holder keeps it until it lets go.
    void close();

    /// How many threads are waiting for the turn.
    std::size_t waiting() const;

private:
    void release();

    WindowThread& window_;
    mutable std::mutex mutex_;
    std::uint64_t nextTicket_ = 0;  // handed to the next thread that asks
    std::uint64_t serving_ = 0;     // ticket whose thread may hold the turn
    std::thread::id holder_;
    unsigned depth_ = 0;       // takes by the holder not yet released
    std::size_t waiting_ = 0;  // threads inside take() that wait for their ticket
    bool closed_ = false;
};

}  // namespace roomcard
