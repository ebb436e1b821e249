#pragma once

namespace roomcard {

/// Raises the soft limit of open files to the hard limit, so that thousands of idle connections
/// fit. Does nothing where there is no such limit (Windows) or when it cannot be raised.
void raiseOpenFileLimit();

}  // namespace roomcard
