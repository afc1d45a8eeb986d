// Shifts and rotates. They work in 64 bits, where every count from 0 to 63 gives the right bits by itself.
#pragma once

#include <bit>

#include "ortu_cpu/instructions/flags.h"
#include "ortu_cpu/instructions/operands.h"

// Shifts and rotates registers by 0 to 63 places and words in memory by one, and sets the flags
// from the result and the last bit moved out. Both shift and shift_memory go through shifted,
// which picks the routine for the kind. Plain rotates leave X alone, as does a shift by 0.
enum Shift { Asl, Asr, Lsl, Lsr, Rol, Ror, Roxl, Roxr };

// X is one more bit, above the value.
template <class T>
T rotated_with_x(T value, uint32_t count, bool left) {
    constexpr uint32_t RING = BITS<T> + 1;
    // A right turn is a left turn by the rest of the ring: for a byte, 2 right is 7 left. The
    // outer remainder keeps a count of 0 at 0.
    const uint32_t leftward = left ? count % RING : (RING - count % RING) % RING;
    const uint64_t ring = uint64_t{x_flag()} << BITS<T> | value;
    const uint64_t turned = ring << leftward | ring >> (RING - leftward);
    regflags.x = turned >> BITS<T> & 1;
    regflags.cznv = n_and_z(T(turned)) | regflags.x * FLAG_C;
    return turned;
}

template <class T>
T rotated(T value, uint32_t count, bool left) {
    const T result = left ? std::rotl(value, count) : std::rotr(value, count);
    const bool carry = left ? result & 1 : sign(result);
    regflags.cznv = n_and_z(result) | carry * FLAG_C;
    return result;
}

template <class T>
T shifted_left(T value, uint32_t count, bool arithmetic) {
    const uint64_t wide = uint64_t{value} << count;
    const T result = wide;
    // V is set if shifting back does not restore the value: byte 0x40 by 1 gives 0x80, which comes
    // back as -64.
    const bool overflow = arithmetic && int64_t{sign_extend(result)} >> count != sign_extend(value);
    regflags.x = wide >> BITS<T> & 1;
    regflags.cznv = n_and_z(result) | regflags.x * FLAG_C | overflow * FLAG_V;
    return result;
}

template <class T>
T shifted_right(T value, uint32_t count, bool arithmetic) {
    const int64_t wide = arithmetic ? int64_t{sign_extend(value)} : int64_t{value};
    const T result = wide >> count;
    // Needs a count of at least 1, which shifted ensures.
    regflags.x = wide >> (count - 1) & 1;
    regflags.cznv = n_and_z(result) | regflags.x * FLAG_C;
    return result;
}

template <Shift kind, class T>
T shifted(T value, uint32_t count) {
    // Comes before the zero test, since a count of 0 here still copies X to C.
    if constexpr (kind == Roxl || kind == Roxr) return rotated_with_x(value, count, kind == Roxl);
    if (count == 0) return tested(value);
    if constexpr (kind == Rol || kind == Ror) return rotated(value, count, kind == Rol);
    if constexpr (kind == Asl || kind == Lsl) return shifted_left(value, count, kind == Asl);
    if constexpr (kind == Asr || kind == Lsr) return shifted_right(value, count, kind == Asr);
}

template <Shift kind, class T, Operand src, Operand dst>
void shift(uint32_t word) {
    combine<T, src, dst>(word, [](T value, T count) { return shifted<kind>(value, count % 64); });
}

template <Shift kind, Operand op>
void shift_memory(uint32_t word) {
    modify<Word, op>(word, [](Word value) { return shifted<kind>(value, 1); });
}
