// Bytes written as in a listing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "\x4E\x75" for "4E 75" or "4E75".
inline std::string from_hex(std::string_view listing) {
    std::string digits(listing), bytes;
    std::erase(digits, ' ');
    for (size_t i = 0; i < digits.size(); i += 2) bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

inline std::string to_hex(std::string_view bytes) {
    std::string text;
    for (const uint8_t byte : bytes) text += {"0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 15]};
    return text;
}
