#include "app/big5_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#include <mutex>
#endif

namespace roomcard {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}

#ifdef _WIN32

/// One character (one or two bytes) through the system's code page 950 table.
char16_t decodeChar(std::string_view bytes) {
    wchar_t out[2] = {};
    const int n =
        MultiByteToWideChar(950, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out, 2);
    return n == 1 ? static_cast<char16_t>(out[0]) : kReplacement;
}

#else

/// glibc's "CP950" converter, opened once; iconv descriptors are not thread-safe, hence the lock.
class Cp950Decoder {
public:
    Cp950Decoder() : cd_(iconv_open("UTF-16LE", "CP950")) {}
    ~Cp950Decoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd_);
        }
    }

    char16_t decodeChar(std::string_view bytes) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            return kReplacement;
        }
        std::lock_guard lock(mutex_);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {bytes[0], bytes.size() > 1 ? bytes[1] : '\0'};
        unsigned char out[8] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = bytes.size();
        std::size_t outLeft = sizeof out;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
            sizeof out - outLeft != 2) {
            return kReplacement;
        }
        return static_cast<char16_t>(out[0] | (out[1] << 8));
    }

private:
    iconv_t cd_;
    std::mutex mutex_;
};

char16_t decodeChar(std::string_view bytes) {
    static Cp950Decoder decoder;
    return decoder.decodeChar(bytes);
}

#endif

}  // namespace

std::size_t big5CharLength(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    if (bytes.size() >= 2 && isLeadByte(static_cast<unsigned char>(bytes[0])) &&
        isTrailByte(static_cast<unsigned char>(bytes[1]))) {
        return 2;
    }
    return 1;
}

std::u16string decodeBig5(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto c = static_cast<unsigned char>(bytes[0]);
        const std::size_t length = big5CharLength(bytes);
        // ASCII is the same in code page 950; only the rest goes through the converter.
        text.push_back(length == 1 && c < 0x80 ? static_cast<char16_t>(c)
                                               : decodeChar(bytes.substr(0, length)));
        bytes.remove_prefix(length);
    }
    return text;
}

}  // namespace roomcard
