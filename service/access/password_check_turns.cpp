#include "service/access/password_check_turns.h"

#include <algorithm>

namespace roomcard {

PasswordCheckTurns::Outcome PasswordCheckTurns::take(std::string_view address, Lane lane,
                                                     const std::function<bool()>& clientGone) {
    const auto gone = [&clientGone] { return clientGone && clientGone(); };
    std::unique_lock lock(mutex_);
    if (closed_) {
        return Outcome::Closed;
    }
    if (!busy_ && laneOf(Lane::Known).waiting + laneOf(Lane::Unknown).waiting == 0) {
        if (gone()) {
            return Outcome::ClientGone;
        }
        busy_ = true;
        return Outcome::Granted;
    }
    if (fullFor(lane)) {
        return Outcome::Full;
    }
    const std::string key(address);
    const std::uint64_t ticket = nextTicket_++;
    LaneLine& own = laneOf(lane);
    auto& line = own.lines[key];
    if (line.empty()) {
        own.round.push_back(key);
    }
    line.push_back(ticket);
    ++own.waiting;
    for (;;) {
        // The window thread's close() wakes every sleeper; each answers its request at once.
        if (closed_) {
            leave(lane, key, ticket, false);
            return Outcome::Closed;
        }
        // Asked before the turn is taken, so a client that has left never costs a check.
        if (gone()) {
            leave(lane, key, ticket, false);
            return Outcome::ClientGone;
        }
        if (!busy_ && isNext(lane, key, ticket)) {
            leave(lane, key, ticket, true);
            busy_ = true;
            return Outcome::Granted;
        }
        // Nothing tells this thread when its client goes, so it looks now and then.
        changed_.wait_for(lock, clientPoll);
    }
}

bool PasswordCheckTurns::fullFor(Lane lane) const {
    const std::size_t all = laneOf(Lane::Known).waiting + laneOf(Lane::Unknown).waiting;
    if (all >= maxWaiting) {
        return true;
    }
    return lane == Lane::Unknown && laneOf(Lane::Unknown).waiting >= maxWaiting - keptForKnown;
}

bool PasswordCheckTurns::isNext(Lane lane, const std::string& address, std::uint64_t ticket) const {
    // The known lane goes first: an unknown address has its turn only while no known one waits.
    if (lane == Lane::Unknown && laneOf(Lane::Known).waiting != 0) {
        return false;
    }
    const LaneLine& own = laneOf(lane);
    if (own.round.empty() || own.round.front() != address) {
        return false;
    }
    const auto line = own.lines.find(address);
    return line != own.lines.end() && !line->second.empty() && line->second.front() == ticket;
}

void PasswordCheckTurns::leave(Lane lane, const std::string& address, std::uint64_t ticket, bool tookTurn) {
    LaneLine& own = laneOf(lane);
    --own.waiting;
    const auto line = own.lines.find(address);
    std::erase(line->second, ticket);
    const auto inRound = std::find(own.round.begin(), own.round.end(), address);
    if (line->second.empty()) {
        own.lines.erase(line);
        own.round.erase(inRound);
    } else if (tookTurn) {
        // The address had its go: its next check waits until every other address had one.
        own.round.pop_front();
        own.round.push_back(address);
    }
    // Whoever is next now may be asleep, in either lane.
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
    return laneOf(Lane::Known).waiting + laneOf(Lane::Unknown).waiting;
}

std::size_t PasswordCheckTurns::waiting(Lane lane) const {
    std::lock_guard lock(mutex_);
    return laneOf(lane).waiting;
}

}  // namespace roomcard
