// The 68881/68882 and the 68040's FPU, as the rest of the processor sees them.
#pragma once

#include <cstdint>

// These leave the host's own FPU alone, so any thread may call them.
void fpu_init();
void fpu_reset();
void fpu_exit();
void fpu_set_integral_fpu(bool integral);

// FP0-FP7, for the register dump.
double fpu_register_value(int number);

// The line-F entries. Each takes the opcode in 68k byte order, works on regs.pc_host, and may change it.

// With the PC past the extension word.
void fpp_opp(uint32_t opcode, uint16_t extension);
void fscc_opp(uint32_t opcode, uint16_t extension);
void fdbcc_opp(uint32_t opcode, uint16_t extension);

// With the PC past the whole instruction. `pc` and `oldpc` are the address of the word after the opcode.
void fbcc_opp(uint32_t opcode, uint32_t pc, uint32_t displacement);
void ftrapcc_opp(uint32_t opcode, uint32_t oldpc);

// With the PC past the opcode, and the privilege checked.
void fsave_opp(uint32_t opcode);
void frestore_opp(uint32_t opcode);
