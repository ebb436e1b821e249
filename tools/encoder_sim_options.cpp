/*
 * Turns the command-line words of the simulator into its settings, and supplies the help text. The
 * parser starts from the default settings and walks the arguments once from left to right,
 * changing the reply plans in place, so a later option overrides an earlier one. Values pass
 * through small helpers that check a number's range, look up a command's name or decode byte
 * escapes. A bad argument leaves as std::runtime_error with a message naming the option, and no
 * partly filled result is returned.
 */
#include "tools/encoder_sim_options.h"

#include "base/hex_digit.h"

#include <charconv>
#include <stdexcept>

namespace roomcard {

namespace {

// Parses the whole of `text` as a decimal number within `low` to `high`, both included. Empty
// text, a leading space or plus sign, and values too large for long all end in the exception.
long number(const std::string& option, const std::string& text, long low, long high) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing characters: "30ms" parses as 30 but stops before the "m".
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw std::runtime_error(option + " needs a number from " + std::to_string(low) + " to " +
                                 std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

// Compares against commandName(), so the spelling must match exactly. The list here and the names
// in the message have to be kept in step when a kind is added.
CommandKind commandNamed(const std::string& option, const std::string& name) {
    for (const auto kind :
         {CommandKind::read010, CommandKind::write, CommandKind::confirm011, CommandKind::finish012}) {
        if (commandName(kind) == name) {
            return kind;
        }
    }
    throw std::runtime_error(option + " needs one of 010, write, 011, 012, not \"" + name + "\"");
}

}  // namespace

// Decodes in one pass and never rescans its output. An incomplete or malformed escape is kept
// literally, so "\x4" stays three characters.
std::string unescapeBytes(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled backslash is tested first and consumed whole, so the text \\x41 yields the
        // four characters \x41 and not "A".
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == 'x' &&
                   hexDigitValue(text[i + 2]) >= 0 && hexDigitValue(text[i + 3]) >= 0) {
            // For \x4F this is 4 * 16 + 15 = 79, the letter "O".
            bytes += static_cast<char>(hexDigitValue(text[i + 2]) * 16 + hexDigitValue(text[i + 3]));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

SimCommandLine parseSimCommandLine(const std::vector<std::string>& args) {
    SimCommandLine line;
    auto& plans = line.options.plans;
    // Changes the plans present in the map at that moment, through references. Order therefore
    // matters: "--silent --reply 010=A" still answers 010, while the reverse order silences it.
    auto forEachPlan = [&plans](auto change) {
        for (auto& [kind, plan] : plans) {
            change(plan);
        }
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Steps `i` onto the value, so the loop doesn't read it as an option. The next word is
        // taken whatever it looks like, even if it begins with dashes.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::runtime_error(option + " needs a value");
            }
            return args[++i];
        };
        if (option == "--help" || option == "-h") {
            // Parsing goes on after this, so a wrong argument further along still throws.
            line.help = true;
        } else if (option == "--com") {
            line.options.comNumber = static_cast<std::uint16_t>(number(option, value(), 1, 255));
        } else if (option == "--ports-dir") {
            line.options.portsDir = value();
        } else if (option == "--reply") {
            const std::string& spec = value();
            // Splits at the first equals sign, so "write=a=b" sets the data to "a=b". With "010="
            // the data is set but empty, which differs from the reset done by --no-reply.
            const auto equals = spec.find('=');
            if (equals == std::string::npos) {
                throw std::runtime_error("--reply needs COMMAND=TEXT, not \"" + spec + "\"");
            }
            plans[commandNamed(option, spec.substr(0, equals))].data = unescapeBytes(spec.substr(equals + 1));
        } else if (option == "--no-reply") {
            plans[commandNamed(option, value())].data.reset();
        } else if (option == "--silent") {
            forEachPlan([](ReplyPlan& plan) { plan.data.reset(); });
        } else if (option == "--delay") {
            const auto ms = std::chrono::milliseconds{number(option, value(), 0, 600000)};
            forEachPlan([ms](ReplyPlan& plan) { plan.delay = ms; });
        } else if (option == "--noise") {
            const auto noise = unescapeBytes(value());
            forEachPlan([&noise](ReplyPlan& plan) { plan.noise = noise; });
        } else if (option == "--pieces") {
            const auto pieces = static_cast<int>(number(option, value(), 1, 1000));
            forEachPlan([pieces](ReplyPlan& plan) { plan.pieces = pieces; });
        } else if (option == "--piece-pause") {
            const auto ms = std::chrono::milliseconds{number(option, value(), 0, 600000)};
            forEachPlan([ms](ReplyPlan& plan) { plan.piecePause = ms; });
        } else if (option == "--late-etx") {
            const auto ms = std::chrono::milliseconds{number(option, value(), 0, 600000)};
            // Even 0 sets the optional, which is distinct from leaving the option out.
            forEachPlan([ms](ReplyPlan& plan) { plan.lateEtx = ms; });
        } else if (option == "--vanish-on") {
            plans[commandNamed(option, value())].vanish = true;
        } else {
            throw std::runtime_error("unknown option \"" + option + "\" (see --help)");
        }
    }
    return line;
}

std::string simUsage() {
    // A raw string keeps the backslashes of \xHH as typed. The defaults quoted in it are plain
    // text and must be updated by hand along with ReplyPlan and EncoderSimOptions.
    return R"(Usage: encoder-sim [options]

Simulates a room-card encoder on a pseudo-terminal. The terminal is linked as
<ports dir>/COM<n>, which RoomCard Bridge opens when its port number is <n>.
Every byte received is printed in hex with a description of the command, and
every reply as it goes out. Ctrl-C (or SIGTERM) ends it and removes the link.

Options:
  --com N              port number of the link (default 2)
  --ports-dir DIR      folder of the link (default $XDG_CONFIG_HOME/roomcard-bridge/ports,
                       or ~/.config/roomcard-bridge/ports)
  --reply CMD=TEXT     answer CMD with STX "42" TEXT ETX; CMD is 010, write, 011 or 012;
                       TEXT may hold \xHH escapes and \\; an empty TEXT gives an empty reply
  --no-reply CMD       do not answer CMD
  --silent             answer nothing at all
  --delay MS           wait MS ms after a command before answering (default 30)
  --noise TEXT         send these bytes just before each reply (\xHH escapes allowed)
  --pieces N           send each reply in N pieces (default 1)
  --piece-pause MS     pause between the pieces (default 15)
  --late-etx MS        send each reply's ETX only MS ms after the rest; the bridge gives a
                       reply 110 to 165 ms after its STX "42", so 300 makes it time out
  --vanish-on CMD      when CMD arrives, remove the device: unlink it and close the line
  -h, --help           this text

Default answers: frame 010 (read card) gets STX "42" 000173501010012405011200240502120001010000 ETX,
a 42-byte card of room 0101 from 2024-05-01 12:00 to 2024-05-02 12:00; the write frame gets
STX "42" "OK" ETX; frames 011 and 012 get no answer.

Example: encoder-sim --com 3 --reply 010=\x30\x31 --noise xyz --pieces 3
)";
}

}  // namespace roomcard
