// Mac bytes in host memory: big-endian, and at any alignment.
#pragma once

#include <cstdint>

// A swap is its own inverse, so loads and stores share it: 0x1234 becomes 0x3412 and back. Single
// bytes pass unchanged.
template <class T>
[[gnu::always_inline]] constexpr T swap_bytes(T value) {
    if constexpr (sizeof(T) == 4) return __builtin_bswap32(value);
    if constexpr (sizeof(T) == 2) return __builtin_bswap16(value);
    return value;
}

template <class T>
[[gnu::always_inline]] inline T load_native(const uint8_t *bytes) {
    T value;
    // Copying the bytes, unlike reading through a cast pointer, is well defined at an unaligned
    // address.
    __builtin_memcpy(&value, bytes, sizeof value);
    return value;
}

template <class T>
[[gnu::always_inline]] inline T load_big(const uint8_t *bytes) {
    return swap_bytes(load_native<T>(bytes));
}

template <class T>
[[gnu::always_inline]] inline void store_big(uint8_t *bytes, T value) {
    value = swap_bytes(value);
    __builtin_memcpy(bytes, &value, sizeof value);
}
