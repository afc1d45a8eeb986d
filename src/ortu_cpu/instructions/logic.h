// Logical operations, tests and single bits.
#pragma once

#include "ortu_cpu/instructions/flags.h"
#include "ortu_cpu/instructions/operands.h"

// Carries out AND, OR, exclusive OR and AND with complement on whole operands and on single bits,
// along with NOT, clear and test. One operation, chosen at compile time, serves both: logic
// applies it to the source, change_bit to a mask from test_bit. Whole operands set the flags
// through tested, single bits change Z alone.
enum Logic { And, Or, Eor, AndNot };

constexpr uint32_t apply(Logic operation, uint32_t a, uint32_t b) {
    return operation == And ? a & b : operation == Or ? a | b : operation == Eor ? a ^ b : a & ~b;
}

template <Logic operation, class T, Operand src, Operand dst>
void logic(uint32_t word) {
    combine<T, src, dst>(word, [](T d, T s) { return tested<T>(apply(operation, d, s)); });
}

template <class T, Operand op>
void invert(uint32_t word) {
    modify<T, op>(word, [](T value) { return tested<T>(~value); });
}

template <class T, Operand op>
void clr(uint32_t word) {
    write<T, op>(word, tested<T>(0));
}

template <class T, Operand op>
void tst(uint32_t word) {
    tested(read<T, op>(word));
}

template <Operand op>
void tas(uint32_t word) {
    // The flags come from the value before bit 7 is set.
    modify<Byte, op>(word, [](Byte value) { return tested(value) | 0x80; });
}

// Sets Z from one bit, and returns that bit's mask.
template <class T>
T test_bit(T value, T number) {
    // Bit 35 of a long is bit 3.
    const T mask = T(1) << number % BITS<T>;
    change_flags(FLAG_Z, !(value & mask) * FLAG_Z);
    return mask;
}

template <class T, Operand src, Operand dst>
void btst(uint32_t word) {
    const T number = read<T, src>(word);
    test_bit(read<T, dst>(word), number);
}

template <Logic operation, class T, Operand src, Operand dst>
void change_bit(uint32_t word) {
    combine<T, src, dst>(word, [](T value, T number) { return apply(operation, value, test_bit(value, number)); });
}
