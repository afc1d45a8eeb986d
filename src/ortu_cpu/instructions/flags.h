// Arithmetic that sets the condition codes.
#pragma once

#include "ortu_cpu/instructions/context.h"

#include "ortu_cpu/conditions.h"

template <class T>
constexpr bool sign(T value) {
    return value >> (BITS<T> - 1);
}

template <class T>
constexpr uint32_t n_and_z(T value) {
    return (value >> (BITS<T> - 8) & FLAG_N) | (value == 0) * FLAG_Z;
}

// The flags of a move or a logical operation: N and Z from the value, V and C clear.
template <class T>
T tested(T value) {
    regflags.cznv = n_and_z(value);
    return value;
}

// For additions and subtractions the host's flags are the 68k's. LAHF brings C, Z and N in the right order, into the
// byte above the one that SETO fills.
constexpr uint32_t from_host_flags(uint16_t lahf_seto) { return lahf_seto >> 8 | (lahf_seto & 1) * FLAG_V; }

template <class T>
T added(T destination, T source) {
    uint16_t host;
    asm("add %2, %0; lahf; seto %%al" : "+r"(destination), "=a"(host) : "r"(source) : "cc");
    regflags.x = regflags.cznv = from_host_flags(host);
    return destination;
}

template <class T>
T compared(T destination, T source) {
    uint16_t host;
    asm("sub %2, %0; lahf; seto %%al" : "+r"(destination), "=a"(host) : "r"(source) : "cc");
    regflags.cznv = from_host_flags(host);
    return destination;
}

template <class T>
T subtracted(T destination, T source) {
    const T difference = compared(destination, source);
    regflags.x = regflags.cznv;
    return difference;
}

inline uint32_t x_flag() { return regflags.x & 1; }

// One step of a multiple-precision operation. Z stays set only while every step gives zero.
template <class T>
T extended(T result, bool carry, bool overflow) {
    regflags.cznv = (n_and_z(result) & (regflags.cznv | FLAG_N)) | carry * FLAG_C | overflow * FLAG_V;
    regflags.x = carry;
    return result;
}
