// The doors into the FPU, which works out effective addresses itself.
#pragma once

#include "ortu_cpu/fpu.h"
#include "ortu_cpu/instructions/operands.h"

// Passes FPU instructions to the core through call_core, with the opcode in 68k byte order and the
// program counter past whatever was fetched or skipped here.
template <auto entry>
void fpu_with_extension(uint32_t word) {
    call_core<entry>(opcode_of(word), fetch<Word>());
}

template <auto entry>
void fpu_state(uint32_t word) {
    call_core<entry>(opcode_of(word));
}

template <Operand displacement>
void fbcc(uint32_t word) {
    // Taken first, because read moves the program counter past the displacement.
    const uint32_t base = current_pc();
    call_core<fbcc_opp>(opcode_of(word), base, read<Long, displacement>(word));
}

template <Operand operand>
void ftrapcc(uint32_t word) {
    const uint32_t condition_word = current_pc();
    skip<ImmWord>();
    skip<operand>();
    call_core<ftrapcc_opp>(opcode_of(word), condition_word);
}
