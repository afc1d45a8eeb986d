// The bit fields of the 68020.
#pragma once

#include <bit>

#include "ortu_cpu/instructions/flags.h"
#include "ortu_cpu/instructions/operands.h"

// Reads the field that an instruction names, and sets the flags from it. The bits around it are held at the top of a
// 64-bit window. A register is no ring here: what a field has beyond bit 0 reads as 0 and is not written.
template <Operand op>
class BitField {
public:
    explicit BitField(uint32_t word) : extension(fetch<Word>()) {
        constexpr Word OFFSET_IN_REGISTER = 0x0800, WIDTH_IN_REGISTER = 0x0020;
        offset = extension & OFFSET_IN_REGISTER ? regs.d[extension >> 6 & 7] : extension >> 6 & 31;
        width = (((extension & WIDTH_IN_REGISTER ? regs.d[extension & 7] : extension) - 1) & 31) + 1;
        if constexpr (op.mode == Dreg) {
            where = field<op>(word);
            start = offset & 31;
            window = uint64_t{regs.d[where]} << 32;
        } else {
            where = address_of<op>(word) + (int32_t(offset) >> 3);
            start = offset & 7;
            window = uint64_t{load<Long>(where)} << 32 | uint64_t{load<Byte>(where + 4)} << 24;
        }
        tested(left_aligned());
    }

    uint32_t get() const { return window << start >> (64 - width); }
    uint32_t left_aligned() const { return get() << (32 - width); }

    void set(uint32_t value) {
        const auto placed = [&](uint64_t bits) { return bits << (64 - width) >> start; };
        window = (window & ~placed(~0ull)) | placed(value);
        if constexpr (op.mode == Dreg) {
            regs.d[where] = window >> 32;
        } else {
            store<Long>(where, window >> 32);
            if (start + width > 32) store<Byte>(where + 4, window >> 24);
        }
    }

    // The instruction's other operand.
    uint32_t &data_register() const { return regs.d[extension >> 12 & 7]; }

    uint32_t offset, width;

private:
    Word extension;
    uint32_t where;  // a register number or an address
    uint32_t start;  // how far the field is from the top of the window
    uint64_t window;
};

template <Operand op>
void bftst(uint32_t word) {
    BitField<op>{word};
}

template <Operand op>
void bfextu(uint32_t word) {
    const BitField<op> bits(word);
    bits.data_register() = bits.get();
}

template <Operand op>
void bfexts(uint32_t word) {
    const BitField<op> bits(word);
    bits.data_register() = int32_t(bits.left_aligned()) >> (32 - bits.width);
}

template <Operand op>
void bfffo(uint32_t word) {
    const BitField<op> bits(word);
    bits.data_register() = bits.offset + (bits.get() ? std::countl_zero(bits.left_aligned()) : bits.width);
}

template <Operand op>
void bfchg(uint32_t word) {
    BitField<op> bits(word);
    bits.set(~bits.get());
}

template <Operand op>
void bfclr(uint32_t word) {
    BitField<op>(word).set(0);
}

template <Operand op>
void bfset(uint32_t word) {
    BitField<op>(word).set(~0u);
}

template <Operand op>
void bfins(uint32_t word) {
    BitField<op> bits(word);
    tested(bits.data_register() << (32 - bits.width));
    bits.set(bits.data_register());
}
