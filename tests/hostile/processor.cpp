// Watches over the processor between its instructions, and supplies what the application object would.
#include <algorithm>
#include <utility>

#include "hostile/hostile_mac.h"
#include "interrupts.h"
#include "mac_memory.h"
#include "main.h"
#include "ortu_cpu/cpustbl.h"
#include "ortu_cpu/newcpu.h"

void QuitEmulator(Stop) { throw hostile::Stopped{}; }

namespace hostile {
namespace {

constexpr int32_t STEPS_PER_TURN = 3000;
constexpr uint32_t LONGEST_INSTRUCTION = 24;

// Shared by all nested calls and set once a turn, so nesting buys no extra time.
int32_t steps_left;
uint32_t wild_steps;
uint32_t depth;  // of our own calls

// What repeat_call needs: the opcode and the registers as they were at the start.
struct Call {
    uint16_t opcode;
    M68kRegisters registers;
} current_call;

bool is_emul_op(uint16_t opcode) { return opcode > EOP_RETURN && opcode <= (EOP_RETURN | 0xFF); }

uint16_t random_opcode() {
    constexpr uint16_t FPU_GENERAL = 0xF200, SYSTEM_CONTROL = 0x4E70;
    if (one_in(2000)) return between(EOP_RESET, EOP_DEBUG_UTIL);
    if (one_in(16)) return FPU_GENERAL | below(pick({0x40, 0x40, 0x180}));
    if (one_in(200)) return SYSTEM_CONTROL | below(16);
    // Draws until the processor has a handler for the opcode, but lets one illegal draw in 16
    // through. The table is indexed with the bytes swapped.
    for (;;) {
        const uint16_t opcode = bits();
        if (cpufunctbl[swap_bytes(opcode)] != op_illg_1 || one_in(16)) return opcode;
    }
}

// Left alone, random code soon spins in a small loop or slides through zeros.
void make_up_instruction(uint32_t pc) {
    if (!mac_writable(pc, 2)) return one_in(4) ? m68k_jump(PLAYGROUND) : void();
    mac_wput(pc, random_opcode());
    for (uint32_t offset = 2; offset < LONGEST_INSTRUCTION; offset += 4) mac_lput(pc + offset, bits());
    if (one_in(2)) mac_lput(pc + pick({2, 4}), wild());
    regs.r[below(15)] = wild();
    figures.random_instructions++;
}

// A Mac may sit in STOP for ever, but this one has more to do.
void wake_from_stop() {
    // An interrupt wakes the processor only if the mask lets it in; otherwise STOP is ended by
    // hand.
    if (regs.imask == 0) return raise_interrupt(IRQSRC_60HZ);
    regs.stopped = 0;
    clear_special(SPECIAL_STOPPED);
}

void step() {
    // Acts as if EOP_RETURN stood here and so ends the innermost run. The count stays below zero,
    // so each outer run ends at its next step too.
    if (--steps_left < 0) return op_illg(EOP_RETURN);
    if (wild_steps) {
        wild_steps--;
        make_up_instruction(m68k_current_pc());
    }

    // Read after the instruction is made up, so made-up traps are served as well.
    const uint16_t opcode = mac_wget(m68k_current_pc());
    if (opcode >> 12 == 0xA && serve_trap(opcode)) return;
    if (is_emul_op(opcode)) {
        latest_call = opcode;
        figures.calls++;
        figures.nested_calls += depth > 1;
        figures.calls_of[opcode & 0xFF]++;
    }
    m68k_step();
    if (is_special(SPECIAL_STOPPED)) wake_from_stop();
}

}  // namespace

// The linker puts this in the place of m68k_run_until_special.
void watched_run() asm("__wrap__Z22m68k_run_until_specialv");
void watched_run() {
    do step();
    while (regs.special_flags == 0);
}

M68kRegisters wild_registers() {
    M68kRegisters r = {};
    std::ranges::generate(r.d, wild);
    std::ranges::generate(r.a, wild);
    r.a[7] = one_in(8) ? mostly(STACK_TOP) : STACK_TOP;
    // Gives each depth 0x400 bytes of its own: at depth 2, A7 is 0x1F7C0.
    r.a[7] -= 0x400 * depth + 0x40;
    return r;
}

void call(uint16_t opcode, const M68kRegisters &r) {
    constexpr uint16_t MOVEA_IMMEDIATE_A7 = 0x2E7C;
    // The 10 bytes of code get a place per depth, so a nested call does not overwrite its
    // caller's. At RAMSize - 10 they just fit, at RAMSize - 8 the return lies behind RAM.
    const uint32_t code = one_in(100) ? RAMSize - pick({8, 10}) : ROUTINES + 0x100 + 16 * depth;
    mac_wput(code, MOVEA_IMMEDIATE_A7);
    mac_lput(code + 2, r.a[7]);
    mac_wput(code + 6, opcode);
    mac_wput(code + 8, EOP_RETURN);

    M68kRegisters result = r;
    const uint32_t stack = regs.a[7];
    // When Stopped is thrown, none of this is put back here; take_turn sets depth and current_call
    // afresh.
    const Call outer = std::exchange(current_call, {opcode, r});
    depth++;
    Execute68k(code, &result);
    depth--;
    current_call = outer;
    regs.a[7] = stack;
}

void repeat_call() {
    constexpr uint32_t ARGUMENT_SIZE = 22;
    M68kRegisters r = current_call.registers;
    r.a[7] = wild_registers().a[7];
    // File calls keep arguments up to 20 bytes above A7, so they are copied along.
    mac_blkcopy(r.a[7], current_call.registers.a[7], ARGUMENT_SIZE);
    call(current_call.opcode, r);
}

uint32_t some_interrupt_causes() {
    return bits() & (IRQSRC_60HZ | IRQSRC_1HZ | IRQSRC_SERIAL | IRQSRC_ETHER | IRQSRC_AUDIO | IRQSRC_ADB | IRQSRC_NMI);
}

void run_wild(uint32_t instructions) { wild_steps = instructions; }

void run_random_instructions() {
    constexpr uint32_t VECTORS = 64;
    // Exceptions lead back into the random code.
    for (uint32_t vector = 0; vector < VECTORS; vector++) mac_lput(4 * vector, PLAYGROUND);
    regs.usp = wild();
    regs.msp = wild();
    if (one_in(2)) {
        regs.sr = bits();
        MakeFromSR();
    }
    if (one_in(4)) raise_interrupt(some_interrupt_causes());

    run_wild(steps_left);
    M68kRegisters r = wild_registers();
    // An edge start lies up to 14 bytes early, so that code can run across the edge.
    Execute68k(one_in(4) ? edge_address() - 2 * below(8) : PLAYGROUND, &r);
}

void take_turn(void (*action)()) {
    m68k_reset();
    regs.a[7] = STACK_TOP - 0x10000;
    if (one_in(4)) regs.imask = 0;
    steps_left = STEPS_PER_TURN;
    wild_steps = depth = 0;
    // Gives repeat_call something to repeat before the first call.
    current_call = {EOP_INTERRUPT};
    try {
        prepare_mac_os();
        action();
    } catch (const Stopped &) {
        figures.fatal_stops++;
    }
}

}  // namespace hostile
