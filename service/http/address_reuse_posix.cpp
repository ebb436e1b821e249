#include "service/http/address_reuse.h"

namespace roomcard {

void allowRebindAfterRestart(asio::ip::tcp::acceptor& acceptor, std::error_code& error) {
    // SO_REUSEADDR on Linux skips only the TIME_WAIT check; a live listener still holds the port.
    acceptor.set_option(asio::socket_base::reuse_address(true), error);
}

}  // namespace roomcard
