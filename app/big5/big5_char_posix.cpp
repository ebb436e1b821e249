#include "app/big5/big5_char.h"

#include <iconv.h>

#include <mutex>

namespace roomcard {
namespace {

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
            return kBig5Replacement;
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
            return kBig5Replacement;
        }
        return static_cast<char16_t>(out[0] | (out[1] << 8));
    }

private:
    iconv_t cd_;
    std::mutex mutex_;
};

}  // namespace

char16_t decodeBig5Char(std::string_view bytes) {
    static Cp950Decoder decoder;
    return decoder.decodeChar(bytes);
}

}  // namespace roomcard
