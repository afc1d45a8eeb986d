// Diagnostics: the register dump and the disassembler, which print on standard output, and an operand checker.
#pragma once

#include <cstdint>
#include <string>

#include "ortu_cpu/amodes.h"

// Turn it on to have the registers dumped, and the program ended, when a run of the interpreter returns.
inline int debugging;

// Each stores the address after the last instruction shown in *nextpc, unless that is null.
void m68k_dumpstate(uint32_t *nextpc);
void m68k_disasm(uint32_t address, uint32_t *nextpc, int count);

// Appends one operand to *buf, or prints it if that is null, taking its extension words from where the disassembler
// stands. Returns its address; for an immediate, where it would lead as a branch displacement.
uint32_t ShowEA(int reg, amodes mode, wordsizes size, std::string *buf);

// For hunting stray pointers, which the processor lets pass: if the instruction at the program counter names an address
// in unmapped space, takes an address error in its place and returns false. Nothing calls it in an ordinary run.
bool m68k_check_operands();
