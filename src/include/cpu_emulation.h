// The life of the processor, and calls from host code into 68k code.
#pragma once

#include <cstdint>

struct M68kRegisters {
    uint32_t d[8];
    uint32_t a[8];
    uint16_t sr;
};

bool Init680x0();
void Start680x0();
void Exit680x0();
// From any thread: the "MacOS" thread ends the emulation with QuitEmulator, as a shut-down of the Mac does, before its
// next instruction. The request holds through a reset, so one made before Start680x0 is served as soon as it runs.
void Quit680x0();
void InitFrameBufferMapping();

// On the "MacOS" thread only, from inside an EMUL_OP. D0-D7 and A0-A6 go in and come back.
void Execute68k(uint32_t address, M68kRegisters *r);
void Execute68kTrap(uint16_t trap, M68kRegisters *r);

// The processor's door to the host: called for the opcodes 0x7101 to 0x71FF, with every register.
void EmulOp(uint16_t opcode, M68kRegisters *r);
