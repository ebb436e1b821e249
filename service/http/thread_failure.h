#pragma once

#include <string_view>

namespace roomcard {

/// Reports an error that reached the top of a thread the service started. Such an error is a
/// fault of the program, not of a client; it is written to standard error and the thread goes on
/// or ends cleanly. Callable from any thread.
void reportThreadFailure(std::string_view thread, std::string_view what) noexcept;

}  // namespace roomcard
