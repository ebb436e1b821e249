#include "base/card_turn.h"

namespace roomcard {

CardTurn::Closed::Closed()
    : std::runtime_error("The program is ending; the card operation was not started") {}

CardTurn::CardTurn(WindowThread& window) : window_(window) {}

CardTurn::Hold CardTurn::take() {
    const auto self = std::this_thread::get_id();
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        if (depth_ > 0 && holder_ == self) {
            ++depth_;
            return Hold(*this);
        }
        if (closed_) {
            throw Closed();
        }
        ticket = nextTicket_++;
        ++waiting_;
    }
    window_.wake();
    // Any thread: waits until the tickets ahead have been released; a window thread serves
    // hand-overs meanwhile.
    window_.waitUntil([this, ticket] {
        std::lock_guard lock(mutex_);
        return serving_ == ticket || closed_;
    });
    std::lock_guard lock(mutex_);
    --waiting_;
    if (closed_) {
        // Even a ticket whose turn has just come gives up: once closed, nothing starts.
        throw Closed();
    }
    holder_ = self;
    depth_ = 1;
    return Hold(*this);
}

std::size_t CardTurn::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void CardTurn::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    window_.wake();
}

void CardTurn::release() {
    {
        std::lock_guard lock(mutex_);
        if (--depth_ > 0) {
            return;
        }
        holder_ = std::thread::id();
        ++serving_;
    }
    window_.wake();
}

}  // namespace roomcard
