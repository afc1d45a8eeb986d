// Binary arithmetic, comparisons and bounds checks.
#pragma once

#include "ortu_cpu/instructions/flags.h"
#include "ortu_cpu/instructions/operands.h"

template <class T, Operand src, Operand dst>
void add(uint32_t word) {
    combine<T, src, dst>(word, [](T d, T s) { return added(d, s); });
}

template <class T, Operand src, Operand dst>
void sub(uint32_t word) {
    // The order of the arguments matters here: the result is destination minus source.
    combine<T, src, dst>(word, [](T d, T s) { return subtracted(d, s); });
}

template <class T, Operand op>
void neg(uint32_t word) {
    // T is named because a bare 0 would be deduced as int.
    modify<T, op>(word, [](T value) { return subtracted<T>(0, value); });
}

template <class T, Operand src, Operand dst>
void adda(uint32_t word) {
    // Read in a statement of its own, so that a step the source makes to this same register, as in
    // ADDA.L (A0)+,A0, is done before the addition. A word of 0xFFFE adds -2 to all 32 bits, and
    // the addition sets no flags.
    const int32_t source = sign_extend(read<T, src>(word));
    register_of<dst>(word) += source;
}

template <class T, Operand src, Operand dst>
void suba(uint32_t word) {
    const int32_t source = sign_extend(read<T, src>(word));
    register_of<dst>(word) -= source;
}

template <class T, Operand src, Operand dst>
void addx(uint32_t word) {
    combine<T, src, dst>(word, [](T d, T s) {
        const T r = d + s + x_flag();
        // Carry and overflow come from the sign bits, since comparing r with d would miss a carry
        // when X is set. For bytes, 0xFF + 0xFF + 1 gives r = 0xFF; s ^ d is 0, so the carry is
        // the sign of s, 1. Overflow needs both operands to differ in sign from r.
        return extended(r, sign<T>(s ^ ((s ^ d) & (d ^ r))), sign<T>((s ^ r) & (d ^ r)));
    });
}

template <class T>
T subtracted_with_x(T d, T s) {
    const T r = d - s - x_flag();
    // The borrow comes first, then the overflow. For bytes, 0 - 0 - 1 gives 0xFF with a borrow and
    // no overflow, while 0x80 - 0 - 1 gives 0x7F with an overflow and no borrow.
    return extended(r, sign<T>(s ^ ((r ^ s) & (r ^ d))), sign<T>((s ^ d) & (r ^ d)));
}

template <class T, Operand src, Operand dst>
void subx(uint32_t word) {
    combine<T, src, dst>(word, [](T d, T s) { return subtracted_with_x(d, s); });
}

template <class T, Operand op>
void negx(uint32_t word) {
    // With X set, even a value of 0 borrows and gives all ones.
    modify<T, op>(word, [](T value) { return subtracted_with_x<T>(0, value); });
}

template <class T, Operand src, Operand dst>
void cmp(uint32_t word) {
    // CMPM steps a register for each operand, so the source must be read first. As two arguments
    // of one call, the reads could happen in either order.
    const T source = read<T, src>(word);
    compared(read<T, dst>(word), source);
}

template <class T, Operand src, Operand dst>
void cmpa(uint32_t word) {
    // The whole register is compared whatever T is: a word 0xFFFF becomes 0xFFFFFFFF and differs
    // from 0x0000FFFF.
    const Long source = sign_extend(read<T, src>(word));
    compared(register_of<dst>(word), source);
}

// The registers that an extension word of CAS or CAS2 names.
struct CasRegisters {
    // References into regs, so a write through them changes the register itself. Extension 0x9081
    // names D1 to compare, D2 as the update and A1 as the pointer.
    uint32_t &compare, &update, &pointer;

    explicit CasRegisters(Word extension)
        : compare(regs.d[extension & 7]), update(regs.d[extension >> 6 & 7]), pointer(regs.r[extension >> 12]) {}
};

template <class T, Operand op>
void cas(uint32_t word) {
    const CasRegisters named(fetch<Word>());
    // The extension word comes before any words of the address, so it is fetched first. One Place
    // serves both the read and the write, so the address is worked out once.
    const Place<T, op> place(word);
    const T value = place.get();
    if (compared<T>(value, named.compare) == 0)
        place.set(named.update);
    else
        set_low(named.compare, value);
}

template <class T>
void cas2() {
    const CasRegisters first(fetch<Word>()), second(fetch<Word>());
    const T value1 = load<T>(first.pointer), value2 = load<T>(second.pointer);
    // The second comparison runs only if the first finds equality, so the flags describe the first
    // pair that differs. Neither store happens unless both pairs match.
    if (compared<T>(value1, first.compare) == 0 && compared<T>(value2, second.compare) == 0) {
        store<T>(first.pointer, first.update);
        store<T>(second.pointer, second.update);
    } else {
        set_low(second.compare, value2);
        set_low(first.compare, value1);  // last, to win when both are one register
    }
}

template <class T, Operand src, Operand dst>
void chk(uint32_t word) {
    // Taken before the operands are read, since their extension words move the PC.
    const uint32_t instruction = instruction_address();
    const int32_t bound = sign_extend(read<T, src>(word));
    const int32_t value = sign_extend(read<T, dst>(word));
    // A negative bound admits nothing, not even 0. A value within bounds leaves the flags alone.
    if (value >= 0 && value <= bound) return;
    change_flags(FLAG_N, (value < 0) * FLAG_N);
    take_exception(VECTOR_CHK, instruction);
}

// The bounds are always signed, and a lower bound above the upper one admits nothing.
template <class T, Operand op>
void chk2_cmp2(uint32_t word) {
    constexpr Word ADDRESS_REGISTER = 0x8000, TRAPS = 0x0800;
    const uint32_t instruction = instruction_address();
    const Word extension = fetch<Word>();
    const uint32_t bounds = address_of<op>(word);
    const int32_t low = sign_extend(load<T>(bounds)), high = sign_extend(load<T>(bounds + sizeof(T)));
    const uint32_t reg = regs.r[extension >> 12];
    // A data register counts only in its low T, an address register in full. For bytes, 0x120 in
    // D0 is 0x20, which equals an upper bound of 0x20 and sets Z without C.
    const int32_t value = extension & ADDRESS_REGISTER ? int32_t(reg) : sign_extend(T(reg));
    const bool outside = value < low || value > high;
    change_flags(FLAG_Z | FLAG_C, (value == low || value == high) * FLAG_Z | outside * FLAG_C);
    if (outside && (extension & TRAPS)) take_exception(VECTOR_CHK, instruction);
}

template <Operand src, Operand dst>
void mulu(uint32_t word) {
    const Long source = read<Word, src>(word);
    // The parameter takes the low word of the register, and the product fills all 32 bits. Long
    // keeps the multiplication unsigned: 0xFFFF * 0xFFFF is 0xFFFE0001, too big for an int.
    modify<Long, dst>(word, [&](Word destination) { return tested<Long>(source * destination); });
}

template <Operand src, Operand dst>
void muls(uint32_t word) {
    const int32_t source = sign_extend(read<Word, src>(word));
    modify<Long, dst>(word, [&](Word destination) { return tested<Long>(source * sign_extend(destination)); });
}

// Half and Whole are both signed for DIVS, and both unsigned for DIVU.
template <class Half, class Whole, Operand src, Operand dst>
void div_word(uint32_t word) {
    const uint32_t instruction = instruction_address();
    const Half divisor = read<Word, src>(word);
    if (divisor == 0) {
        change_flags(FLAG_V, 0);
        return take_exception(VECTOR_ZERO_DIVIDE, instruction);
    }
    uint32_t &reg = register_of<dst>(word);
    const int64_t dividend = Whole(reg);  // wide, so that no quotient traps on the host
    const int64_t quotient = dividend / divisor;
    // The quotient must survive narrowing to Half, or the register stays as it was. For DIVS,
    // 0x80000000 / -1 is 2147483648 and ends here.
    if (quotient != Half(quotient)) return set_divide_overflow();
    // The remainder goes in the upper half and takes the dividend's sign. For DIVS, -7 / 2 gives
    // -3 and -1, stored as 0xFFFFFFFD.
    reg = Long(dividend % divisor) << 16 | tested<Word>(quotient);
}

template <Operand src>
void mul_long(uint32_t word) {
    // Fetched in its own statement, ahead of the operand, whose own extension words follow this
    // one.
    const Word extension = fetch<Word>();
    m68k_mull(opcode_of(word), read<Long, src>(word), extension);
}

template <Operand src>
void div_long(uint32_t word) {
    const uint32_t instruction = instruction_address();
    const Word extension = fetch<Word>();
    call_core<m68k_divl>(opcode_of(word), read<Long, src>(word), extension, instruction);
}
