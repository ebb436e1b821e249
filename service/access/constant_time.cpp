#include "service/access/constant_time.h"

#include <cstddef>

namespace roomcard {

bool equalInConstantTime(std::string_view expected, std::string_view presented) {
    // Every byte is visited and folded into `difference`; no branch depends on the contents.
    // volatile keeps the compiler from ending the loop at the first difference.
    volatile unsigned char difference = expected.size() == presented.size() ? 0 : 1;
    for (std::size_t i = 0; i < presented.size(); ++i) {
        const unsigned char want =
            expected.empty() ? 0 : static_cast<unsigned char>(expected[i % expected.size()]);
        difference = difference | (want ^ static_cast<unsigned char>(presented[i]));
    }
    return difference == 0;
}

}  // namespace roomcard
