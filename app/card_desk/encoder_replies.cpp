#include "app/card_desk/encoder_replies.h"

namespace roomcard {

void EncoderReplies::noteArrival() {
    std::lock_guard lock(mutex_);
    arrivingAt_ = std::chrono::steady_clock::now();
    arrivingWallAt_ = std::chrono::system_clock::now();
}

std::string EncoderReplies::deliver(std::string_view data) {
    const auto zero = data.find('\0');
    std::string text(zero == std::string_view::npos ? data : data.substr(0, zero));
    std::lock_guard lock(mutex_);
    latest_ = text;
    ++count_;
    latestAt_ = arrivingAt_.value_or(std::chrono::steady_clock::now());
    latestWallAt_ = arrivingWallAt_.value_or(std::chrono::system_clock::now());
    arrivingAt_.reset();
    arrivingWallAt_.reset();
    return text;
}

std::uint64_t EncoderReplies::startSequence() {
    std::lock_guard lock(mutex_);
    firstCommandAt_.reset();
    return count_;
}

void EncoderReplies::noteFirstCommand(std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(mutex_);
    firstCommandAt_ = at;
}

std::string EncoderReplies::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

std::uint64_t EncoderReplies::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::string EncoderReplies::textSince(std::uint64_t count) const {
    std::lock_guard lock(mutex_);
    return count_ != count ? latest_ : std::string();
}

std::optional<DeliveredReply> EncoderReplies::deliveredSince(std::uint64_t count) const {
    std::lock_guard lock(mutex_);
    if (count_ == count) {
        return std::nullopt;
    }
    return DeliveredReply{latest_, latestAt_};
}

std::optional<std::chrono::steady_clock::time_point> EncoderReplies::firstCommandAt() const {
    std::lock_guard lock(mutex_);
    return firstCommandAt_;
}

std::optional<std::chrono::system_clock::time_point> EncoderReplies::latestArrivalTime() const {
    std::lock_guard lock(mutex_);
    return latestWallAt_;
}

}  // namespace roomcard
