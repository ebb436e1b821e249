#include "service/access/password_check_turns.h"

#include <algorithm>

namespace roomcard {

PasswordCheckTurns::Outcome PasswordCheckTurns::take(std::string_view address,
                                                     const std::function<bool()>& clientGone) {
    const auto gone = [&clientGone] { return clientGone && clientGone(); };
    std::unique_lock lock(mutex_);
    if (closed_) {
        return Outcome::Full;
    }
    if (!busy_ && waiting_ == 0) {
        if (gone()) {
            return Outcome::ClientGone;
        }
        busy_ = true;
        return Outcome::Granted;
    }
    if (waiting_ >= maxWaiting) {
        return Outcome::Full;
    }
    const std::string key(address);
    const std::uint64_t ticket = nextTicket_++;
    auto& line = lines_[key];
    if (line.empty()) {
        round_.push_back(key);
    }
    line.push_back(ticket);
    ++waiting_;
    for (;;) {
        if (closed_) {
            leave(key, ticket, false);
            return Outcome::Full;
        }
        // Asked before the turn is taken, so a client that has left never costs a check.
        if (gone()) {
            leave(key, ticket, false);
            return Outcome::ClientGone;
        }
        if (!busy_ && isNext(key, ticket)) {
            leave(key, ticket, true);
            busy_ = true;
            return Outcome::Granted;
        }
        // Nothing tells this thread when its client goes, so it looks now and then.
        changed_.wait_for(lock, clientPoll);
    }
}

bool PasswordCheckTurns::isNext(const std::string& address, std::uint64_t ticket) const {
    if (round_.empty() || round_.front() != address) {
        return false;
    }
    const auto line = lines_.find(address);
    return line != lines_.end() && !line->second.empty() && line->second.front() == ticket;
}

void PasswordCheckTurns::leave(const std::string& address, std::uint64_t ticket, bool tookTurn) {
    --waiting_;
    const auto line = lines_.find(address);
    std::erase(line->second, ticket);
    const auto inRound = std::find(round_.begin(), round_.end(), address);
    if (line->second.empty()) {
        lines_.erase(line);
        round_.erase(inRound);
    } else if (tookTurn) {
        // The address had its go: its next check waits until every other address had one.
        round_.pop_front();
        round_.push_back(address);
    }
    // Whoever is next now may be asleep.
    changed_.notify_all();
}

void PasswordCheckTurns::release() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    changed_.notify_all();
}

void PasswordCheckTurns::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

std::size_t PasswordCheckTurns::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace roomcard
