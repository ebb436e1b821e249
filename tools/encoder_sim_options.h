#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/encoder_sim_core.h"

namespace roomcard {

/// What the encoder-sim command line asks for.
struct SimCommandLine {
    EncoderSimOptions options;
    bool help = false;
};

/// Reads the encoder-sim arguments (without the program name). Throws std::runtime_error with
/// a message for the user when an argument is wrong.
SimCommandLine parseSimCommandLine(const std::vector<std::string>& args);

/// The --help text.
std::string simUsage();

/// Turns the escapes \xHH and \\ of a command-line text into bytes.
std::string unescapeBytes(std::string_view text);

}  // namespace roomcard
