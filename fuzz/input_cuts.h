#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace roomcard::fuzz {

/// Cut points for feeding `size` bytes in pieces, decided by one byte of the input: its low six
/// bits give the largest piece (0 feeds byte by byte), all eight seed the piece sizes. The same
/// byte always gives the same cuts, so a crash reproduces from its input alone.
inline std::vector<std::size_t> cutsFrom(std::uint8_t seed, std::size_t size) {
    const std::size_t largest = (seed & 0x3Fu) + 1;
    std::uint32_t state = 0x9E3779B9u ^ (seed * 0x01000193u) ^ static_cast<std::uint32_t>(size);
    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    for (;;) {
        // xorshift32: cheap, and enough to vary the pieces
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        at += 1 + state % largest;
        if (at >= size) {
            return cuts;
        }
        cuts.push_back(at);
    }
}

}  // namespace roomcard::fuzz
