// The real processor over a small Mac with a blank ROM. It supplies EmulOp and QuitEmulator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cpu_emulation.h"
#include "mac_memory.h"
#include "machine.h"
#include "main.h"
#include "ortu_cpu/newcpu.h"

// What QuitEmulator throws.
struct EmulatorQuit {
    Stop reason;
};

class TestCpu {
public:
    static constexpr uint32_t RAM_SIZE = 0x100000, ROM_SIZE = 0x10000;
    static constexpr uint32_t CODE = 0x10000;
    // Vector n leads to HANDLERS + 2 n.
    static constexpr uint32_t HANDLERS = 0x800;

    // Just after a reset. A 68000 gets the classic ROM's map, and any other model the 32-bit one.
    explicit TestCpu(int cpu_type = 3, bool fpu = false);
    ~TestCpu();

    // Stores position-independent code at `address` and returns the address behind it. Registers need no '%', and
    // ';' separates instructions.
    static uint32_t assemble(const std::string &source, uint32_t address = CODE);

    // One instruction, and nothing of what would follow it.
    static void step() { m68k_step(); }

    std::function<void(uint16_t opcode, M68kRegisters &)> emul_op;

private:
    std::vector<uint8_t> ram, rom;
};
