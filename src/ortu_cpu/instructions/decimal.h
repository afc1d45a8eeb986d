// Binary-coded decimal.
#pragma once

#include "ortu_cpu/instructions/flags.h"
#include "ortu_cpu/instructions/operands.h"

// Adds, subtracts and negates packed decimal bytes, and converts between a packed byte and two
// digits in a word. The arithmetic is done in binary with X, then corrected by 6 for the low digit
// and 0x60 for the high one. It ends in extended, so Z must be set before the first byte of a
// chain.
template <Operand src, Operand dst>
void abcd(uint32_t word) {
    combine<Byte, src, dst>(word, [](Byte d, Byte s) {
        const uint32_t binary = d + s + x_flag();
        uint32_t decimal = binary;
        if ((d & 0x0F) + (s & 0x0F) + x_flag() > 9) decimal += 0x06;
        // 0x99 + 0x01 gives 0x9A, then 0xA0 here, and 0x60 more leaves 0x00 with carry.
        const bool carry = (decimal & 0x3F0) > 0x90;
        if (carry) decimal += 0x60;
        return extended<Byte>(decimal, carry, sign<Byte>(~binary & decimal));
    });
}

template <Operand src, Operand dst>
void sbcd(uint32_t word) {
    combine<Byte, src, dst>(word, [](Byte d, Byte s) {
        const int x = x_flag();
        const int binary = d - s - x;
        int decimal = binary;
        if ((d & 0x0F) - (s & 0x0F) - x < 0) decimal -= 0x06;
        const bool borrow = decimal < 0;
        // 0x00 - 0x01 gives -1, then -7, and ends as 0x99 with a borrow.
        if (binary < 0) decimal -= 0x60;
        return extended<Byte>(decimal, borrow, sign<Byte>(binary & ~decimal));
    });
}

template <Operand op>
void nbcd(uint32_t word) {
    modify<Byte, op>(word, [](Byte value) {
        uint32_t decimal = 0 - value - x_flag();
        if ((value & 0x0F) + x_flag() != 0) decimal -= 0x06;
        const bool borrow = (decimal & 0x1F0) > 0x90;
        if (borrow) decimal -= 0x60;
        // V is passed back as it stood.
        return extended<Byte>(decimal, borrow, cctrue(Condition::VS));
    });
}

// In memory the unpacked word is two byte operands, the low one first.
template <Operand src, Operand dst>
void pack(uint32_t word) {
    Word digits = fetch<Word>();
    if constexpr (src.mode == Dreg) {
        digits += read<Word, src>(word);
    } else {
        digits += read<Byte, src>(word);
        digits += read<Byte, src>(word) << 8;
    }
    // 0x3235 after the adjustment packs to 0x25.
    write<Byte, dst>(word, (digits >> 4 & 0xF0) | (digits & 0x0F));
}

template <Operand src, Operand dst>
void unpk(uint32_t word) {
    const Byte packed = read<Byte, src>(word);
    const Word digits = ((packed & 0xF0) << 4 | (packed & 0x0F)) + fetch<Word>();
    if constexpr (dst.mode == Dreg) {
        write<Word, dst>(word, digits);
    } else {
        write<Byte, dst>(word, digits);
        write<Byte, dst>(word, digits >> 8);
    }
}
