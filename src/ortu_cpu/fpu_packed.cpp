// Packed decimal, by way of a double and its text. <charconv> writes and reads that text alike in every locale.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "ortu_cpu/fpu_state.h"

namespace fpu {
namespace {

constexpr uint32_t NEGATIVE = 0x80000000;
constexpr uint32_t NEGATIVE_EXPONENT = 0x40000000;
constexpr uint32_t NOT_FINITE = 0x7FFF0000;  // an infinity with a fraction of 0, otherwise a NaN
constexpr int EXPONENT_SHIFT = 16;
constexpr int EXPONENT_DIGITS = 3;
constexpr int FRACTION_DIGITS = 16;

// The last `count` nibbles. One above 9 gives a character that ends the number.
std::string nibbles_to_text(uint64_t nibbles, int count) {
    std::string text;
    while (count--) text += char('0' + ((nibbles >> 4 * count) & 0xF));
    return text;
}

uint64_t text_to_nibbles(std::string_view digits) {
    uint64_t nibbles = 0;
    for (const char digit : digits) nibbles = nibbles << 4 | (digit - '0');
    return nibbles;
}

double magnitude(const Packed &packed) {
    if ((packed.head & NOT_FINITE) == NOT_FINITE) return packed.fraction ? NAN : INFINITY;

    const bool small = packed.head & NEGATIVE_EXPONENT;
    const std::string text = nibbles_to_text(packed.head, 1) + '.' + nibbles_to_text(packed.fraction, FRACTION_DIGITS) +
                             (small ? "E-" : "E") + nibbles_to_text(packed.head >> EXPONENT_SHIFT, EXPONENT_DIGITS);
    double value = 0;
    const auto error = std::from_chars(text.data(), text.data() + text.size(), value).ec;
    return error == std::errc::result_out_of_range && !small ? INFINITY : value;
}

}  // namespace

extended to_pack(const Packed &packed) {
    const double value = magnitude(packed);
    return packed.head & NEGATIVE ? -value : value;
}

Packed from_pack(double value) {
    const uint32_t sign = std::signbit(value) ? NEGATIVE : 0;
    if (!std::isfinite(value)) return {sign | NOT_FINITE, std::isnan(value) ? RESET_NAN.mantissa : 0};

    // "d.dddddddddddddddde+dd", or with a third digit of exponent.
    char buffer[32];
    const char *end =
        std::to_chars(buffer, std::end(buffer), std::abs(value), std::chars_format::scientific, FRACTION_DIGITS).ptr;
    const std::string_view text(buffer, end - buffer);
    const std::string_view exponent = text.substr(text.find('e') + 1);

    const uint32_t digits = text_to_nibbles(exponent.substr(1)) << EXPONENT_SHIFT | text_to_nibbles(text.substr(0, 1));
    return {sign | (exponent[0] == '-' ? NEGATIVE_EXPONENT : 0) | digits,
            text_to_nibbles(text.substr(2, FRACTION_DIGITS))};
}

}  // namespace fpu
