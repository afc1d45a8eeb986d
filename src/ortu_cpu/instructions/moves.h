// Moving data and addresses.
#pragma once

#include <utility>

#include "ortu_cpu/instructions/flags.h"
#include "ortu_cpu/instructions/operands.h"

// Copies data and addresses between registers and memory, singly, in lists, in alternate bytes and
// in 16-byte lines. Naming an operand fetches its extension words and steps its register, so the
// order of statements follows the order of words in the instruction. Of the handlers here, move,
// ext and swap_halves set the flags through tested; the others leave them alone.
template <class T, Operand src, Operand dst>
void move(uint32_t word) {
    write<T, dst>(word, tested(read<T, src>(word)));
}

template <class T, Operand src, Operand dst>
void movea(uint32_t word) {
    write<Long, dst>(word, sign_extend(read<T, src>(word)));
}

template <Operand src, Operand dst>
void lea(uint32_t word) {
    write<Long, dst>(word, address_of<src>(word));
}

template <Operand op>
void pea(uint32_t word) {
    push(address_of<op>(word));
}

template <Operand op, Operand displacement>
void link_frame(uint32_t word) {
    uint32_t &frame = register_of<op>(word);
    const uint32_t stack = regs.a[7] -= 4;  // first, so that LINK A7 saves the lowered value
    const uint32_t saved = frame;
    frame = stack;
    regs.a[7] = stack + read<Long, displacement>(word);
    store(stack, saved);
}

template <Operand op>
void unlink_frame(uint32_t word) {
    uint32_t &frame = register_of<op>(word);
    regs.a[7] = frame;
    // The popped value is stored after A7 has stepped, so for UNLK A7 it replaces the step.
    frame = pop<Long>();
}

template <Operand first, Operand second>
void exg(uint32_t word) {
    std::swap(register_of<first>(word), register_of<second>(word));
}

// The decoder gives EXTB.L the size byte.
template <class T, Operand op>
void ext(uint32_t word) {
    using From = std::conditional_t<sizeof(T) == 4, Word, Byte>;
    using To = std::conditional_t<sizeof(T) == 2, Word, Long>;
    // The value is read at the size of To and narrowed to From: as a word, 0x1280 becomes 0xFF80.
    modify<To, op>(word, [](From value) { return tested<To>(sign_extend(value)); });
}

template <Operand op>
void swap_halves(uint32_t word) {
    modify<Long, op>(word, [](Long value) { return tested(value << 16 | value >> 16); });
}

// Calls `transfer` with the register for each bit in one byte of a MOVEM list.
inline void each_register(Byte list, uint32_t *registers, const int32_t *number_of, auto transfer) {
    for (int32_t rest = list; rest != 0; rest = movem_next[rest]) transfer(registers[number_of[rest]]);
}

inline void each_register_ascending(Word list, auto transfer) {
    each_register(list, regs.d, movem_index1, transfer);
    each_register(list >> 8, regs.a, movem_index1, transfer);
}

// What MOVEM to -(An) stores of An itself: from the 68020 on, An lowered by one item; before it, An as it was.
enum OwnRegister { Lowered, AsItWas };

template <class T, Operand op, OwnRegister own = Lowered>
void movem_to_memory(uint32_t word) {
    // The list comes before any extension words of the address.
    const Word list = fetch<Word>();
    if constexpr (op.mode == Apdi) {
        uint32_t &base = register_of<op>(word);
        uint32_t address = base;
        if constexpr (own == Lowered) base -= sizeof(T);
        const auto transfer = [&](uint32_t reg) { store<T>(address -= sizeof(T), reg); };
        // For -(An) the list is mirrored, so its low byte names the address registers. Storing
        // downwards from A7 leaves memory in the same order as the other modes.
        each_register(list, regs.a, movem_index2, transfer);
        each_register(list >> 8, regs.d, movem_index2, transfer);
        // An may be in the list, so it gets the final address only after the stores.
        base = address;
    } else {
        uint32_t address = address_of<op>(word);
        each_register_ascending(list, [&](uint32_t reg) {
            store<T>(address, reg);
            address += sizeof(T);
        });
    }
}

template <class T, Operand op>
void movem_to_registers(uint32_t word) {
    const Word list = fetch<Word>();
    uint32_t address = address_of<op>(word);
    each_register_ascending(list, [&](uint32_t &reg) {
        // A word fills the whole register, a data register too: 0x8000 loads as 0xFFFF8000.
        reg = sign_extend(load<T>(address));
        address += sizeof(T);
    });
    // address_of has stepped An by one long, and the list may have loaded it; the address after
    // the last item replaces both.
    if (op.mode == Aipi) register_of<op>(word) = address;
}

// MOVEP reaches every other byte.
template <class T, Operand src, Operand dst>
void movep_to_register(uint32_t word) {
    const uint32_t address = address_of<src>(word);
    T value = 0;
    for (uint32_t i = 0; i < sizeof(T); ++i) value = value << 8 | load<Byte>(address + 2 * i);
    write<T, dst>(word, value);
}

template <class T, Operand src, Operand dst>
void movep_to_memory(uint32_t word) {
    const T value = read<T, src>(word);
    const uint32_t address = address_of<dst>(word);
    // The highest byte goes first: 0x1234 puts 0x12 at the address and 0x34 two bytes on.
    for (uint32_t i = 0; i < sizeof(T); ++i) store<Byte>(address + 2 * i, value >> (BITS<T> - 8 - 8 * i));
}

// There is one address space, so the function codes choose nothing.
template <class T, Operand op>
void moves(uint32_t word) {
    constexpr Word ADDRESS_REGISTER = 0x8000, TO_MEMORY = 0x0800;
    const Word extension = fetch<Word>();
    uint32_t &reg = regs.r[extension >> 12];
    // A load of less than a long is sign-extended into an address register but keeps the upper
    // bits of a data register.
    if (extension & TO_MEMORY)
        write<T, op>(word, reg);
    else if (extension & ADDRESS_REGISTER)
        reg = sign_extend(read<T, op>(word));
    else
        set_low(reg, read<T, op>(word));
}

// Used for its size alone, which makes address_of step a register by 16.
struct CacheLine {
    Long longs[4];
};

inline void copy_line(uint32_t from, uint32_t to) {
    constexpr uint32_t ALIGNED = ~uint32_t{sizeof(CacheLine) - 1};
    // Both addresses are rounded down to a line, 0x2007 to 0x2000, while the registers keep their
    // low bits.
    for (uint32_t i = 0; i < sizeof(CacheLine); i += 4) store((to & ALIGNED) + i, load<Long>((from & ALIGNED) + i));
}

template <Operand src, Operand dst>
void move16(uint32_t word) {
    const uint32_t from = address_of<src, CacheLine>(word);
    if constexpr (src.mode == Aipi && dst.mode == Aipi) {
        // The second register is in an extension word. One that is named twice steps once.
        uint32_t &an = regs.a[fetch<Word>() >> 12 & 7];
        // The source has already stepped a shared register, say from 0x2000 to 0x2010, so the
        // address before the step is taken.
        const uint32_t to = &an == &register_of<src>(word) ? from : an;
        an = to + sizeof(CacheLine);
        copy_line(from, to);
    } else {
        copy_line(from, address_of<dst, CacheLine>(word));
    }
}
