// The register dump and the disassembler. Both print on standard output.
#pragma once

#include <cstdint>

// Turn it on to have the registers dumped, and the program ended, when a run of the interpreter returns.
inline int debugging;

// Each stores the address after the last instruction shown in *nextpc, unless that is null.
void m68k_dumpstate(uint32_t *nextpc);
void m68k_disasm(uint32_t address, uint32_t *nextpc, int count);
