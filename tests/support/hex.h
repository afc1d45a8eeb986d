// Bytes written as in a listing.
#pragma once

#include <string>
#include <string_view>

// "4E75 00" gives three bytes.
inline std::string hex(std::string_view listing) {
    std::string digits(listing), bytes;
    std::erase(digits, ' ');
    for (size_t i = 0; i < digits.size(); i += 2) bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}
