#pragma once

#include <cstddef>

namespace roomcard {

/// Raises the soft limit of open files to the hard limit, so that thousands of idle connections
/// fit. Does nothing where there is no such limit (Windows) or when it cannot be raised.
void raiseOpenFileLimit();

/// The number of descriptors the process may hold open now; where there is no such limit
/// (Windows), a number large enough for any hotel's clients.
std::size_t openFileLimit();

}  // namespace roomcard
