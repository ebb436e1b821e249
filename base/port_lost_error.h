#pragma once

#include <stdexcept>
#include <string>

namespace roomcard {

/// The encoder's device failed while a card operation had the port open (end of file, an I/O
/// error, the device unplugged). The operation may or may not have reached the card, so it is a
/// failure of its own, never an operation that merely drew no reply. what() names the port, the
/// system's text for the loss and what usually mends it.
class PortLostError : public std::runtime_error {
public:
    PortLostError(const std::string& device, const std::string& reason)
        : std::runtime_error(device + " was lost during the card operation: " + reason +
                             ". Replug the encoder or check the port link, then try again.") {}
};

}  // namespace roomcard
