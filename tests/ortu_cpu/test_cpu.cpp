/*
 * Builds a processor on its own RAM and ROM and ties the emulator's callbacks to the test. The
 * constructor points the emulator's globals at this memory before Init680x0 uses them, and resets
 * last. EmulOp goes to the TestCpu built most recently, and QuitEmulator throws, so a fatal stop
 * unwinds to the test. With this state global, only one TestCpu can be in use at a time.
 */
#include "ortu_cpu/test_cpu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "interrupts.h"
#include "support/process.h"
#include "support/scratch.h"

namespace {
TestCpu *current;
}

void EmulOp(uint16_t opcode, M68kRegisters *r) { current->emul_op(opcode, *r); }
void QuitEmulator(Stop reason) { throw EmulatorQuit{reason}; }

TestCpu::TestCpu(int cpu_type, bool fpu) : ram(RAM_SIZE + AREA_SLACK), rom(ROM_SIZE + AREA_SLACK) {
    current = this;
    CPUType = cpu_type;
    FPUType = fpu;
    TwentyFourBitAddressing = cpu_type == 0;
    ROMVersion = cpu_type == 0 ? ROM_VERSION_CLASSIC : ROM_VERSION_32;
    RAMBaseHost = ram.data();
    RAMSize = RAM_SIZE;
    ROMBaseHost = rom.data();
    ROMSize = ROM_SIZE;
    MacFrameLayout = FRAME_UNMAPPED;
    EXPECT_TRUE(Init680x0());

    // Needs the memory map, hence after Init680x0.
    for (uint32_t vector = 0; vector < 64; ++vector) mac_lput(4 * vector, HANDLERS + 2 * vector);
    std::ranges::fill(regs.r, 0);
    regs.usp = regs.isp = regs.msp = quit_program = InterruptFlags = 0;
    m68k_reset();
}

TestCpu::~TestCpu() { Exit680x0(); }

uint32_t TestCpu::assemble(const std::string &source, uint32_t address) {
    const Scratch scratch;
    const std::string object = scratch / "code.o", image = scratch / "code.bin";
    run({M68K_GCC, "-c", "-m68040", "-Wa,--register-prefix-optional", "-o", object,
         write_file(scratch / "code.s", source + "\n")});
    run({M68K_OBJCOPY, "-O", "binary", object, image});
    const std::string code = read_file(image);
    EXPECT_TRUE(mac_blkput(address, code.data(), code.size()));
    return address + code.size();
}
