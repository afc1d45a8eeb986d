// The handlers keep the program counter in a register that every caller of the interpreter expects to get back.
#include <cstdint>

// Claimed for this whole file, so that the compiler neither hides a loss nor causes one.
register uintptr_t callers_register asm("r15");

#include <gtest/gtest.h>

#include "ortu_cpu/test_cpu.h"

namespace {

// Calls the loop directly: a frame in between might save the register itself.
uintptr_t register_after_loop(uintptr_t before) {
    const uintptr_t saved = callers_register;
    callers_register = before;
    try {
        m68k_run_until_special();
    } catch (const EmulatorQuit &) {
    }
    const uintptr_t after = callers_register;
    callers_register = saved;
    return after;
}

TEST(HostRegister, ComesBackFromAReturnAndFromAQuit) {
    constexpr uint32_t ROUTINE = 0x11000;
    for (const char *code : {"rts", "jmp 0x30000000"}) {
        TestCpu cpu;
        cpu.assemble(".word 0x7101");
        cpu.assemble(code, ROUTINE);
        cpu.emul_op = [](uint16_t, M68kRegisters &r) { Execute68k(ROUTINE, &r); };
        m68k_jump(cpu.CODE);
        EXPECT_EQ(register_after_loop(0x1234), 0x1234) << code;
    }
}

}  // namespace
