#include "service/http/refusal_log_limit.h"

#include <iterator>

namespace roomcard {

RefusalLogLimit::RefusalLogLimit(const MonotonicClock& clock, std::size_t maxLinesPerMinute)
    : clock_(clock), maxLines_(maxLinesPerMinute), windowStart_(clock.now()) {}

RefusalLogLimit::Decision RefusalLogLimit::decide(const std::string& address) {
    const std::chrono::milliseconds now = clock_.now();
    if (now - windowStart_ >= window) {
        windowStart_ = now;
        linesInWindow_ = 0;
        capNoted_ = false;
        for (auto it = lastLogged_.begin(); it != lastLogged_.end();) {
            it = now - it->second >= window ? lastLogged_.erase(it) : std::next(it);
        }
    }
    const auto known = lastLogged_.find(address);
    if (known != lastLogged_.end() && now - known->second < window) {
        return Decision::Skip;
    }
    if (linesInWindow_ >= maxLines_) {
        if (capNoted_) {
            return Decision::Skip;
        }
        capNoted_ = true;
        return Decision::LogCapReached;
    }
    ++linesInWindow_;
    lastLogged_[address] = now;
    return Decision::Log;
}

}  // namespace roomcard
