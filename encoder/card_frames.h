#pragma once

#include <string>
#include <string_view>

namespace roomcard {

/// Frame 010, sent first by the read-card sequence: STX, a space, "010", ETX.
std::string frame010();

/// Frame 011, sent second by the write-card sequence: STX, 0x19, "011", ETX.
std::string frame011();

/// Frame 012, sent last by both sequences: STX, 0x19, "012", ETX.
std::string frame012();

/// The write frame: STX, ")", "42", the card record as the card fields made it, ETX. Throws
/// std::invalid_argument, building nothing, when the record holds a byte outside printable ASCII.
std::string writeFrame(std::string_view cardRecord);

}  // namespace roomcard
