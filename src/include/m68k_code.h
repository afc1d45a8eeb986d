// The stuff that stubs and patches are made of: runs of 68k words, and the byte patterns that find a place for them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "big_endian.h"

// A list that a constexpr table can hold. A table that overfills one does not compile.
template <typename T, size_t Capacity>
class ShortList {
public:
    constexpr ShortList() = default;
    constexpr ShortList(std::initializer_list<T> list) {
        for (const T &item : list) push_back(item);
    }

    constexpr void push_back(const T &item) { items.at(count++) = item; }
    constexpr size_t size() const { return count; }
    constexpr const T *begin() const { return items.data(); }
    constexpr const T *end() const { return items.data() + count; }

    friend constexpr ShortList operator+(ShortList left, const ShortList &right) {
        for (const T &item : right) left.push_back(item);
        return left;
    }

private:
    std::array<T, Capacity> items{};
    size_t count = 0;
};

using Words = ShortList<uint16_t, 68>;

constexpr uint16_t NOP = 0x4E71;
constexpr uint16_t RTS = 0x4E75;
constexpr uint16_t JMP_A0 = 0x4ED0;
constexpr uint16_t JMP_A5 = 0x4ED5;
constexpr uint16_t JMP_A6 = 0x4ED6;
constexpr uint16_t MOVEQ_0_D0 = 0x7000;

constexpr uint32_t size_in_bytes(const Words &words) { return 2 * words.size(); }
constexpr Words long_word(uint32_t value) { return {uint16_t(value >> 16), uint16_t(value)}; }
constexpr Words jump_to(uint32_t address) { return Words{0x4EF9} + long_word(address); }

constexpr Words nops(int count) {
    Words words;
    while (count--) words.push_back(NOP);
    return words;
}

// A length byte and the characters, then `pad` up to the next even address.
constexpr Words pascal_string(std::string_view text, uint8_t pad = 0) {
    Words words;
    for (size_t i = 0; i <= text.size(); i += 2) {
        const uint8_t high = i ? text[i - 1] : text.size();
        const uint8_t low = i < text.size() ? text[i] : pad;
        words.push_back(high << 8 | low);
    }
    return words;
}

inline void store_words(uint8_t *destination, const Words &words) {
    for (uint16_t word : words) {
        store_big(destination, word);
        destination += sizeof word;
    }
}

// Words to write at a distance from the place that was found.
struct Edit {
    int32_t at;
    Words words;
};
using Edits = ShortList<Edit, 3>;

// Bytes to search for, written as in a listing: "0C47 0003 6200 FE".
struct Pattern : ShortList<uint8_t, 20> {
    constexpr Pattern() = default;
    consteval Pattern(const char *hex) {
        const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        for (; *hex; hex += 2) {
            if (*hex == ' ') hex++;
            push_back(digit(hex[0]) << 4 | digit(hex[1]));
        }
    }

    // The offset of the first whole match, or 0 when there is none: a match at the very start counts as none.
    uint32_t find_in(std::span<const uint8_t> bytes, size_t from = 0) const {
        const auto match = std::search(bytes.begin() + std::min(from, bytes.size()), bytes.end(), begin(), end());
        return match == bytes.end() ? 0 : match - bytes.begin();
    }
};
