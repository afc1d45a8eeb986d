// The addressing modes. An operand fetches its extension words and steps its register when it is first named, so a
// handler names its source before its destination.
#pragma once

#include "ortu_cpu/instructions/context.h"

#include "ortu_cpu/amodes.h"

struct Operand {
    amodes mode;
    bool in_upper_field = false;  // its register or quick data is in bits 9-11 of the opcode, not at bit 0
    bool brief_only = false;      // its index word is read as the 68000 and 68010 do

    constexpr Operand(amodes mode) : mode(mode) {}
};

constexpr Operand upper(Operand operand) {
    operand.in_upper_field = true;
    return operand;
}

constexpr Operand brief(Operand operand) {
    operand.brief_only = true;
    return operand;
}

inline constexpr int32_t imm8_table[8] = {8, 1, 2, 3, 4, 5, 6, 7};

// A byte moves A7 by two, so that the stack stays even.
inline constexpr int32_t areg_byteinc[8] = {1, 1, 1, 1, 1, 1, 1, 2};

// The opcode's bytes are exchanged in `word`, and stay so.
template <Operand op>
constexpr uint32_t field(uint32_t word) {
    return word >> (op.in_upper_field ? 1 : 8) & 7;
}

template <Operand op>
uint32_t &register_of(uint32_t word) {
    return (op.mode == Dreg ? regs.d : regs.a)[field<op>(word)];
}

// Bytes and words leave the rest of a data register alone.
template <class T>
void set_low(uint32_t &reg, T value) {
    uint32_t whole = (reg & ~uint32_t{T(~0)}) | value;
    // Store all of it: the host stalls when a wide read follows a narrow write.
    if constexpr (sizeof(T) < 4) asm("" : "+r"(whole));
    reg = whole;
}

template <Operand op>
uint32_t indexed_address(uint32_t base) {
    const uint32_t extension = fetch<Word>();
    if (op.brief_only) return get_disp_ea_000(base, extension);
    if (!(extension & INDEX_FULL_FORMAT)) [[likely]]
        return brief_ea_020(base, extension);
    regs.pc_host = pc;
    const uint32_t address = get_disp_ea_020(base, extension);
    pc = regs.pc_host;
    return address;
}

// The size matters to (An)+ and -(An) alone.
template <Operand op, class T = Long>
uint32_t address_of(uint32_t word) {
    static_assert(op.mode >= Aind && op.mode <= PC8r);
    uint32_t &an = register_of<op>(word);
    const uint32_t step = sizeof(T) == 1 ? areg_byteinc[field<op>(word)] : sizeof(T);
    if constexpr (op.mode == Aind) return an;
    if constexpr (op.mode == Aipi) return (an += step) - step;
    if constexpr (op.mode == Apdi) return an -= step;
    if constexpr (op.mode == Ad16) return an + sign_extend(fetch<Word>());
    if constexpr (op.mode == Ad8r) return indexed_address<op>(an);
    if constexpr (op.mode == absw) return sign_extend(fetch<Word>());
    if constexpr (op.mode == absl) return fetch<Long>();
    if constexpr (op.mode == PC8r) return indexed_address<op>(current_pc());
    if constexpr (op.mode == PC16) {
        const uint32_t base = current_pc();
        return base + sign_extend(fetch<Word>());
    }
}

// A register or an address, worked out once for an instruction that both reads and writes it.
template <class T, Operand op>
class Place {
public:
    explicit Place(uint32_t word) : address(address_of<op, T>(word)) {}
    T get() const { return load<T>(address); }
    void set(T value) const { store(address, value); }

private:
    uint32_t address;
};

template <class T, Operand op>
requires(op.mode <= Areg) class Place<T, op> {
public:
    explicit Place(uint32_t word) : reg(register_of<op>(word)) {}
    T get() const { return reg; }
    void set(T value) const { set_low(reg, value); }

private:
    uint32_t &reg;
};

// Immediates that are narrower than T are sign-extended.
template <class T, Operand op>
T read(uint32_t word) {
    if constexpr (op.mode == Immd) return fetch<T>();
    if constexpr (op.mode == ImmWord) return sign_extend(fetch<Word>());
    if constexpr (op.mode == ImmLong) return fetch<Long>();
    if constexpr (op.mode == ImmQuick) return op.in_upper_field ? imm8_table[field<op>(word)] : int8_t(word >> 8);
    if constexpr (op.mode < Immd) return Place<T, op>(word).get();
}

template <class T, Operand op>
void write(uint32_t word, T value) {
    Place<T, op>(word).set(value);
}

// operand = operation(operand)
template <class T, Operand op>
void modify(uint32_t word, auto operation) {
    const Place<T, op> place(word);
    place.set(operation(place.get()));
}

// destination = operation(destination, source)
template <class T, Operand src, Operand dst>
void combine(uint32_t word, auto operation) {
    const T source = read<T, src>(word);
    modify<T, dst>(word, [&](T destination) { return operation(destination, source); });
}

// Passes an immediate that only a trap handler would look at.
template <Operand op>
void skip() {
    pc += op.mode == ImmLong ? 4 : op.mode == ImmWord ? 2 : 0;
}
