#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "encoder/window_thread.h"

namespace roomcard {

/// Lets one card operation at a time use the encoder port, in the order the operations asked
/// (ticket order). The thread that holds the turn may take it again without waiting.
///
/// Waiting goes through WindowThread::waitUntil, so a window thread whose operation is held
/// back keeps running what other threads hand over to it, and the operation ahead can finish.
class CardTurn {
public:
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

    /// Waits for the turn (at once when this thread holds it already) and holds it.
    [[nodiscard]] Hold take();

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
};

}  // namespace roomcard
