#pragma once

#include <cstddef>
#include <stdexcept>
#include <utility>

#include <string>
#include <string_view>
#include <system_error>

#include <asio/serial_port.hpp>

#include "base/setup_error_explanation.h"

namespace roomcard {

/// The platform's handle of an open serial device (a file descriptor, or a Windows HANDLE), as
/// the I/O object that takes it over knows it.
using SerialHandle = asio::serial_port::native_handle_type;

/// A device that could not be opened. what() is the port's message, the text callers pass on;
/// `explanation()` names the device, the system's reason and what usually mends it, for the
/// person who set the machine up.
class DeviceOpenError : public ExplainedError {
public:
    using ExplainedError::ExplainedError;
};

/// Opens the device at `path` for the encoder: exclusive read and write access, 9600 baud,
/// 8 data bits, no parity, 1 stop bit, raw bytes, no flow control, DTR and RTS raised, pending
/// input discarded. Throws DeviceOpenError when it cannot.
SerialHandle openEncoderDevice(const std::string& path);

/// Whether a device could be opened, for the list of ports offered to the operator.
enum class DeviceAvailability {
    free,     ///< it opened
    busy,     ///< another program holds it
    missing,  ///< it does not exist or cannot be used
};

/// Opens the device at `path` and closes it again at once, without changing its settings.
DeviceAvailability probeDevice(const std::string& path);

/// Hands as much of `bytes` to the device as it takes without waiting, on the caller's thread;
/// returns how much it took. 0 with `error` clear: nothing taken now (the device's buffer is
/// full, or the system writes to this device only through its I/O object); `error` set: the
/// device failed.
std::size_t writeWithoutWaiting(SerialHandle handle, std::string_view bytes, std::error_code& error);

/// Discards what the device has not yet transmitted; unfinished writes are aborted.
void discardDeviceOutput(SerialHandle handle);

/// Bytes the device has taken and not yet put on the line (0 when it cannot tell).
std::size_t deviceOutputPending(SerialHandle handle);

/// Discards what the device has received and not yet been read.
void discardDeviceInput(SerialHandle handle);

/// Gives up the exclusive hold, just before the handle is closed.
void releaseDevice(SerialHandle handle);

/// Closes a handle that no I/O object owns yet.
void closeDevice(SerialHandle handle);

}  // namespace roomcard
