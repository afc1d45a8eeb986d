// The hot loop, and the only other code that knows where the handlers keep the program counter.
#include "ortu_cpu/instructions/context.h"

#include "ortu_cpu/cpustbl.h"

namespace {

// The compiler no longer saves the register for our caller, so this does, also when QuitEmulator unwinds the thread.
class BorrowedRegister {
public:
    [[gnu::always_inline]] BorrowedRegister() : owners_value(pc) { pc = regs.pc_host; }
    [[gnu::always_inline]] ~BorrowedRegister() { pc = owners_value; }

private:
    const uint8_t *owners_value;
};

[[gnu::always_inline]] inline void dispatch() {
    const uint32_t word = load_native<Word>(pc);
    pc += 2;
    cpufunctbl[word](word);
}

}  // namespace

void op_illg_1(uint32_t word) {
    pc -= 2;
    // The fence behind an area ends up here. Whatever the address space has there is the real next instruction.
    if (pc >= regs.pc_host_base + regs.pc_area_size) return call_core<m68k_jump>(current_pc());
    call_core<op_illg>(opcode_of(word));
}

void m68k_step() {
    const BorrowedRegister borrowed;
    dispatch();
    regs.pc_host = pc;
}

void m68k_run_until_special() {
    const BorrowedRegister borrowed;
    do dispatch();
    while (regs.special_flags.load(std::memory_order_relaxed) == 0);
    regs.pc_host = pc;
}
