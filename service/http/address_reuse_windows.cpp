#include "service/http/address_reuse.h"

namespace roomcard {

// Windows binds over TIME_WAIT without any option; its SO_REUSEADDR would instead let a second
// program take a port that is being listened on, so nothing is set.
void allowRebindAfterRestart(asio::ip::tcp::acceptor&, std::error_code&) {}

}  // namespace roomcard
