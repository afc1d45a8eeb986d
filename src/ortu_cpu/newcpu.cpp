// The processor's life, and what happens between instructions: trace, STOP, interrupts and the way out to the host.
#include "ortu_cpu/newcpu.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "cpu_emulation.h"
#include "emul_op.h"
#include "interrupts.h"
#include "mac_memory.h"
#include "machine.h"
#include "main.h"
#include "ortu_cpu/areas.h"
#include "ortu_cpu/conditions.h"
#include "ortu_cpu/cpustbl.h"
#include "ortu_cpu/disassembler.h"
#include "ortu_cpu/fpu.h"
#include "ortu_cpu/full_index.h"
#include "ortu_cpu/readcpu.h"

namespace {

constexpr uint32_t RESET_STACK = 0x2000;
constexpr uint32_t RESET_ENTRY = 0x2A;  // in the ROM

uint32_t last_trace_ad;

bool will_change_flow(uint32_t opcode) {
    constexpr uint32_t STOP = 0x4E72, RTD = 0x4E74, RTR = 0x4E77;  // RTS and TRAPV lie between the last two
    constexpr uint32_t JSR_OR_JMP = 0x4E80, BSR = 0x6100, BCC = 0x6000, DBCC = 0x50C8;
    if (opcode == STOP || (opcode >= RTD && opcode <= RTR)) return true;
    if ((opcode & 0xFF80) == JSR_OR_JMP || (opcode & 0xFF00) == BSR) return true;
    const bool holds = cctrue(Condition(opcode >> 8 & 15));
    if ((opcode & 0xF000) == BCC) return holds;
    return (opcode & 0xF0F8) == DBCC && !holds && uint16_t(regs.d[opcode & 7]) != 0;
}

// Decides whether the instruction that is about to run will be followed by a trace exception.
void do_trace() {
    const bool fires = regs.t0 && CPUType > 1 ? will_change_flow(mac_wget(m68k_current_pc())) : regs.t1;
    if (!fires) return;
    last_trace_ad = m68k_current_pc();
    clear_special(SPECIAL_TRACE);
    set_special(SPECIAL_TRACE_PENDING);
}

// Clear the request first: one that is made while we look must survive.
void poll_interrupts(uint32_t requests) {
    clear_special(requests);
    const int level = intlev();
    if (level <= regs.imask) return;
    Interrupt(level);
    set_special(SPECIAL_IRQ_REQUEST);
    clear_special(SPECIAL_STOPPED);
}

// In a nested run too: QuitEmulator unwinds them all.
void quit_if_asked(uint32_t flags) {
    if (flags & SPECIAL_QUIT) QuitEmulator(Stop::shut_down);
}

void sleep_until_interrupt() {
    constexpr uint32_t REQUESTS = SPECIAL_IRQ_REQUEST | SPECIAL_IRQ_CHECK;
    for (uint32_t flags; (flags = regs.special_flags) & SPECIAL_STOPPED;) {
        quit_if_asked(flags);
        if (flags & REQUESTS)
            poll_interrupts(REQUESTS);
        else
            regs.special_flags.wait(flags);
    }
}

void call_emul_op(uint16_t opcode) {
    M68kRegisters r;
    std::ranges::copy(regs.d, r.d);
    std::ranges::copy(regs.a, r.a);
    MakeSR();
    r.sr = regs.sr;
    EmulOp(opcode, &r);
    std::ranges::copy(r.d, regs.d);
    std::ranges::copy(r.a, regs.a);
    regs.sr = r.sr;
    MakeFromSR();
    regs.pc_host += 2;
}

}  // namespace

void m68k_jump(uint32_t address) {
    const uint8_t *host = mac_xlate(address);
    if (!host) QuitEmulator(Stop::fatal);
    const auto [area, offset] = find_area_position(address);
    regs.pc_mac = address - offset;
    regs.pc_host = host;
    regs.pc_host_base = area->host;
    regs.pc_area_size = area->size;
}

uint32_t get_disp_ea_020(uint32_t base, uint32_t dp) {
    return dp & INDEX_FULL_FORMAT ? FullIndex(dp, next_iword, next_ilong).address(base) : brief_ea_020(base, dp);
}

void op_illg(uint32_t opcode) {
    if (opcode == EOP_RETURN) {
        set_special(SPECIAL_BREAK);
        quit_program = 1;
        return;
    }
    if ((opcode & 0xFF00) == EOP_RETURN) return call_emul_op(opcode);
    if (opcode >> 12 == 0xA) return Exception(VECTOR_LINE_A, 0);
    if (opcode >> 12 == 0xF) return Exception(VECTOR_LINE_F, 0);
    std::printf("Illegal instruction: %04x at %08x\n", opcode, m68k_current_pc());
    Exception(VECTOR_ILLEGAL, 0);
}

int do_specialties() {
    quit_if_asked(regs.special_flags);
    // Once its marker has run, a nested call takes no more exceptions: its caller is about to drop the marker from the
    // stack. Whatever else is pending waits for the outer run.
    if (is_special(SPECIAL_BREAK)) {
        clear_special(SPECIAL_BREAK);
        return 1;
    }
    if (is_special(SPECIAL_TRACE_PENDING)) Exception(VECTOR_TRACE, last_trace_ad);
    sleep_until_interrupt();
    if (is_special(SPECIAL_TRACE)) do_trace();
    if (is_special(SPECIAL_IRQ_CHECK)) poll_interrupts(SPECIAL_IRQ_CHECK);
    // A request becomes a check, which is made one instruction later.
    if (is_special(SPECIAL_IRQ_REQUEST)) regs.special_flags ^= SPECIAL_IRQ_REQUEST | SPECIAL_IRQ_CHECK;
    return 0;
}

void m68k_go(int) {
    while (quit_program != 1) {
        do m68k_run_until_special();
        while (!do_specialties());
    }
    if (!debugging) return;
    m68k_dumpstate(nullptr);
    QuitEmulator(Stop::fatal);
}

void m68k_reset() {
    regs.a[7] = RESET_STACK;
    m68k_jump(ROMBaseMac + RESET_ENTRY);
    regs.s = 1;
    regs.m = regs.t1 = regs.t0 = regs.stopped = 0;
    regflags = {};
    regs.imask = 7;
    regs.special_flags &= SPECIAL_QUIT;
    regs.vbr = regs.sfc = regs.dfc = 0;
    fpu_reset();
}

void init_m68k() {
    regs.special_flags = 0;
    for (int list = 0; list < 256; ++list) {
        movem_index1[list] = std::countr_zero(uint8_t(list));
        movem_index2[list] = 7 - movem_index1[list];
        movem_next[list] = list & (list - 1);
    }
    read_table68k();
    do_merges();
    build_cpufunctbl();
    fpu_init();
    fpu_set_integral_fpu(CPUType == 4);
}

void exit_m68k() { fpu_exit(); }
