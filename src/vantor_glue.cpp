// The frame's calls into the processor.
#include <algorithm>
#include <cstdio>

#include "cpu_emulation.h"
#include "emul_op.h"
#include "interrupts.h"
#include "mac_memory.h"
#include "machine.h"
#include "main.h"
#include "ortu_cpu/newcpu.h"

namespace {

constexpr uint32_t CLASSIC_ROM_ADDRESS = 0x00400000;
constexpr uint32_t ROM_32_ADDRESS = 0x40800000;

// Each call into 68k code stands on the host's stack, and Mac code decides how deep they go. Mac OS needs a handful.
class NestedCall {
public:
    NestedCall() {
        if (depth == MAX_DEPTH) {
            std::puts("FATAL: Calls into 68k code are nested too deeply");
            QuitEmulator(Stop::fatal);
        }
        ++depth;
    }
    ~NestedCall() { --depth; }

private:
    static constexpr int MAX_DEPTH = 64;
    static inline int depth;
};

// Runs from `entry` to the marker on the stack, then drops `stacked` bytes and resumes the interrupted instruction.
void run_nested(uint32_t entry, uint32_t stacked, M68kRegisters *r) {
    const NestedCall call;
    const uint32_t resume_at = m68k_current_pc();
    std::copy_n(r->d, 8, regs.d);
    std::copy_n(r->a, 7, regs.a);
    m68k_jump(entry);
    quit_program = 0;
    m68k_go(true);
    quit_program = 0;
    regs.a[7] += stacked;
    m68k_jump(resume_at);
    std::copy_n(regs.d, 8, r->d);
    std::copy_n(regs.a, 7, r->a);
}

// Puts one word of code on the Mac's stack, and returns its address.
uint32_t push_code(uint16_t opcode) {
    mac_wput(regs.a[7] -= 2, opcode);
    return regs.a[7];
}

}  // namespace

bool Init680x0() {
    if (ROMVersion != ROM_VERSION_CLASSIC && ROMVersion != ROM_VERSION_32) return false;
    RAMBaseMac = 0;
    ROMBaseMac = ROMVersion == ROM_VERSION_CLASSIC ? CLASSIC_ROM_ADDRESS : ROM_32_ADDRESS;
    memory_init();
    init_m68k();
    return true;
}

void Exit680x0() { exit_m68k(); }

void InitFrameBufferMapping() { memory_init(); }

void Start680x0() {
    m68k_reset();
    m68k_go(true);
}

void Quit680x0() {
    set_special(SPECIAL_QUIT);
    regs.special_flags.notify_one();
}

void TriggerInterrupt() {
    set_special(SPECIAL_IRQ_REQUEST);
    regs.special_flags.notify_one();  // the processor sleeps during STOP
}

void Execute68k(uint32_t address, M68kRegisters *r) {
    const uint32_t marker = push_code(EOP_RETURN);
    mac_lput(regs.a[7] -= 4, marker);
    run_nested(address, 2, r);
}

// The trap runs from the stack, and the dispatcher returns to the word behind it.
void Execute68kTrap(uint16_t trap, M68kRegisters *r) {
    push_code(EOP_RETURN);
    run_nested(push_code(trap), 4, r);
}
