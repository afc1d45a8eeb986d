// What every handler works with: the program counter, Mac memory and the stack.
#pragma once

#include <cstdint>

// While handlers run, the program counter lives in a host register and regs.pc_host is stale. A handler is entered
// with it just past the opcode. Only the handlers and their loop may include this file; to all other code the register
// is an ordinary one, which a callee preserves.
register const uint8_t *pc asm("r15");

#include <type_traits>

#include "mac_memory.h"
#include "ortu_cpu/areas.h"
#include "ortu_cpu/newcpu.h"

using Byte = uint8_t;
using Word = uint16_t;
using Long = uint32_t;

template <class T>
constexpr int BITS = 8 * sizeof(T);

template <class T>
constexpr int32_t sign_extend(T value) {
    return std::make_signed_t<T>(value);
}

// The opcode in 68k byte order.
constexpr uint32_t opcode_of(uint32_t word) { return swap_bytes(Word(word)); }

// Calls a routine of the core, which keeps the program counter in `regs` and may change it.
template <auto routine>
void call_core(auto... arguments) {
    regs.pc_host = pc;
    routine(arguments...);
    pc = regs.pc_host;
}

inline uint32_t current_pc() { return regs.pc_mac + uint32_t(pc - regs.pc_host_base); }

// Valid until the handler fetches an extension word.
inline uint32_t instruction_address() { return current_pc() - 2; }

template <class T>
T fetch() {
    using Stored = std::conditional_t<sizeof(T) == 1, Word, T>;  // a byte is the low half of a word
    pc += sizeof(Stored);
    return load_big<Stored>(pc - sizeof(Stored));
}

// Most jumps stay in their area and need no translation.
inline void jump(uint32_t target) {
    const uint32_t offset = target - regs.pc_mac;
    if (offset < regs.pc_area_size) [[likely]]
        pc = regs.pc_host_base + offset;
    else
        call_core<m68k_jump>(target);
}

inline void take_exception(int vector, uint32_t address = 0) { call_core<Exception>(vector, address); }

// In user mode, takes the privilege violation in place of the instruction.
inline bool privilege_granted() {
    if (regs.s) return true;
    pc -= 2;
    take_exception(VECTOR_PRIVILEGE);
    return false;
}

inline void push(Long value) { store(regs.a[7] -= sizeof value, value); }

template <class T>
T pop() {
    return load<T>((regs.a[7] += sizeof(T)) - sizeof(T));
}
