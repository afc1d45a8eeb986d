// Bytes of every value, in an order that does not repeat soon.
#pragma once

#include <algorithm>
#include <random>
#include <string>

inline std::string noise(size_t size, unsigned seed = 1) {
    std::string bytes(size, 0);
    std::ranges::generate(bytes, std::mt19937(seed));
    return bytes;
}
