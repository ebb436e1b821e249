#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roomcard {

/// Why the card queue would not take a request.
enum class CardQueueRefusal {
    /// Every waiting place is taken.
    QueueFull,
    /// The request's client address holds its whole share of the waiting places.
    ShareFull,
};

/// How many requests may wait for the card: in all, and from one client address.
struct CardQueueLimits {
    std::size_t maxWaiting = 16;
    std::size_t maxWaitingPerAddress = 4;
};

/// The order in which requests waiting for the card get it. Each client address holds at most
/// its share of the waiting places, so that one client with many connections cannot keep the
/// others out; the turn goes round the waiting addresses, each time to the one that has waited
/// longest for a turn, and within one address first come, first served. A waiter is anything
/// compared by ==: a connection in the listener, a number in a test.
///
/// Threads: one owner (the listener's io thread); no lock.
template <typename Waiter>
class CardQueueOrder {
public:
    explicit CardQueueOrder(CardQueueLimits limits = {}) : limits_(limits) {}

    /// Puts `waiter` behind the others from `address`; a refusal leaves the order as it was.
    std::optional<CardQueueRefusal> add(const std::string& address, Waiter waiter) {
        if (waiting_ >= limits_.maxWaiting) {
            return CardQueueRefusal::QueueFull;
        }
        auto& line = lines_[address];
        if (line.size() >= limits_.maxWaitingPerAddress) {
            return CardQueueRefusal::ShareFull;
        }
        if (line.empty()) {
            round_.push_back(address);
        }
        line.push_back(std::move(waiter));
        ++waiting_;
        return std::nullopt;
    }

    /// The waiter whose turn has come, out of the order; none when nobody waits.
    std::optional<Waiter> takeNext() {
        if (round_.empty()) {
            return std::nullopt;
        }
        const std::string address = std::move(round_.front());
        round_.pop_front();
        const auto line = lines_.find(address);
        Waiter next = std::move(line->second.front());
        line->second.pop_front();
        --waiting_;
        if (line->second.empty()) {
            lines_.erase(line);
        } else {
            // It had its go: its next waiter comes after every other address has had one.
            round_.push_back(address);
        }
        return next;
    }

    /// Takes a waiter whose client left out of the order; false when it was not waiting.
    bool remove(const std::string& address, const Waiter& waiter) {
        const auto line = lines_.find(address);
        if (line == lines_.end()) {
            return false;
        }
        const auto found = std::find(line->second.begin(), line->second.end(), waiter);
        if (found == line->second.end()) {
            return false;
        }
        line->second.erase(found);
        --waiting_;
        if (line->second.empty()) {
            lines_.erase(line);
            round_.erase(std::find(round_.begin(), round_.end(), address));
        }
        return true;
    }

    /// Every waiter, in the order their turns would have come, leaving the order empty: the end.
    std::vector<Waiter> takeAll() {
        std::vector<Waiter> all;
        all.reserve(waiting_);
        while (std::optional<Waiter> next = takeNext()) {
            all.push_back(std::move(*next));
        }
        return all;
    }

    std::size_t waiting() const { return waiting_; }

private:
    CardQueueLimits limits_;
    /// Each address's waiters, oldest first; an address without any has no entry.
    std::unordered_map<std::string, std::deque<Waiter>> lines_;
    /// The addresses with a waiter, the next turn's first.
    std::deque<std::string> round_;
    std::size_t waiting_ = 0;
};

}  // namespace roomcard
