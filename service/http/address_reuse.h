#pragma once

#include <system_error>

#include <asio/ip/tcp.hpp>

namespace roomcard {

/// Lets a restarted program bind its port while connections of its last run are still in
/// TIME_WAIT, as Windows allows by default; a port that another socket listens on must still
/// fail to bind. Call between open and bind; a failure is left in `error`.
void allowRebindAfterRestart(asio::ip::tcp::acceptor& acceptor, std::error_code& error);

}  // namespace roomcard
