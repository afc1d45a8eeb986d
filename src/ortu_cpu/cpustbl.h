// The handlers of each processor model, and the table through which the loop calls them.
#pragma once

#include <cstdint>

// A handler gets the opcode as it lies in host memory: with its two bytes exchanged.
using cpuop_func = void (*)(uint32_t word);

struct HandlerEntry {
    cpuop_func handler;  // null ends a list
    int32_t specific;    // not 0: serves this opcode alone, not those merged onto it
    uint16_t opcode;
};

// From the 68040 down to the 68000. The build generates them.
extern const HandlerEntry op_smalltbl_0[], op_smalltbl_1[], op_smalltbl_2[], op_smalltbl_3[], op_smalltbl_4[];

extern cpuop_func cpufunctbl[65536];

// What fills the slots that have no instruction.
void op_illg_1(uint32_t word);

// For CPUType and FPUType, from the merged table68k.
void build_cpufunctbl();
