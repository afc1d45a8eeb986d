// The supervisor's side of the processor: the status register, the three stacks, exceptions and control registers.
#include <cassert>
#include <cstdio>
#include <optional>

#include "mac_memory.h"
#include "machine.h"
#include "ortu_cpu/newcpu.h"

namespace {

constexpr uint16_t SR_SUPERVISOR = 0x2000;

uint32_t cacr, caar, tc, itt0, itt1, dtt0, dtt1;

// Only the 68020 and later have a master stack.
bool master_selected() { return regs.m && CPUType > 1; }

void select_stack(bool supervisor, bool master) {
    if (supervisor == regs.s && master == regs.m) return;
    active_stack_home() = regs.a[7];
    regs.s = supervisor;
    regs.m = master;
    regs.a[7] = active_stack_home();
}

void push_word(uint32_t value) { mac_wput(regs.a[7] -= 2, value); }
void push_long(uint32_t value) { mac_lput(regs.a[7] -= 4, value); }

bool is_access_fault(int nr) { return nr == VECTOR_BUS_ERROR || nr == VECTOR_ADDRESS_ERROR; }
bool is_interrupt(int nr) { return nr >= VECTOR_AUTOVECTOR_0 && nr < VECTOR_TRAP_0; }

// Below the usual frame, the 68000 stacks a fault's access word, its address and the opcode. The address error that
// programs meet is the fetch from an odd branch target, so the access is a program read; no bus error records one.
void push_68000_frame(int nr) {
    constexpr uint16_t READ = 0x10, SUPERVISOR_PROGRAM = 6, USER_PROGRAM = 2;
    push_long(nr == VECTOR_ADDRESS_ERROR ? last_addr_for_exception_3 : m68k_current_pc());
    push_word(regs.sr);
    if (!is_access_fault(nr)) return;
    const uint32_t record = regs.a[7] -= 8;
    if (nr == VECTOR_ADDRESS_ERROR) {
        mac_wput(record, READ | (regs.sr & SR_SUPERVISOR ? SUPERVISOR_PROGRAM : USER_PROGRAM));
        mac_lput(record + 2, last_fault_for_exception_3);
        mac_wput(record + 6, last_op_for_exception_3);
    }
    std::puts("Exception!");
}

void push_frame_head(FrameFormat format, int nr) {
    push_word(format << 12 | 4 * nr);
    push_long(m68k_current_pc());
    push_word(regs.sr);
}

void push_formatted_frame(int nr, uint32_t oldpc) {
    if (is_access_fault(nr)) {
        constexpr int INTERNAL_WORDS = 12;
        for (int i = 0; i < INTERNAL_WORDS; ++i) push_word(0);
        push_frame_head(FRAME_BUS_FAULT, nr);
    } else if (nr == VECTOR_ZERO_DIVIDE || nr == VECTOR_CHK || nr == VECTOR_TRAPCC || nr == VECTOR_TRACE) {
        push_long(oldpc);
        push_frame_head(FRAME_INSTRUCTION, nr);
    } else {
        push_frame_head(FRAME_NORMAL, nr);
    }
}

// An interrupt runs on the interrupt stack, where a throwaway frame leads its RTE back to the master stack.
void leave_master_stack(int nr) {
    const bool was_on_it = master_selected();
    select_stack(true, false);
    if (!was_on_it) return;
    regs.sr |= SR_SUPERVISOR;
    push_frame_head(FRAME_THROWAWAY, nr);
}

struct ControlRegister {
    uint32_t &value;
    uint32_t writable = ~0u;
};

std::optional<ControlRegister> control_register(int regno) {
    enum { SFC, DFC, CACR, TC, ITT0, ITT1, DTT0, DTT1, USP = 0x800, VBR, CAAR, MSP, ISP };
    constexpr uint32_t TRANSLATION_BITS = ~0x1C9Bu;

    // Each model knows the first few registers of both groups: the 68020 adds CACR, CAAR and both supervisor stacks.
    struct Last {
        int first, second;
    };
    const Last last = CPUType <= 1 ? Last{DFC, VBR} : CPUType <= 3 ? Last{CACR, ISP} : Last{DTT1, ISP};
    if (regno > (regno & USP ? last.second : last.first)) return std::nullopt;
    if (CPUType == 4 && regno == CAAR) return std::nullopt;

    switch (regno) {
    case SFC: return {{regs.sfc, 7}};
    case DFC: return {{regs.dfc, 7}};
    case CACR: return {{cacr, CPUType == 4 ? 0x80008000 : 3}};
    case TC: return {{tc, 0xC000}};
    case ITT0: return {{itt0, TRANSLATION_BITS}};
    case ITT1: return {{itt1, TRANSLATION_BITS}};
    case DTT0: return {{dtt0, TRANSLATION_BITS}};
    case DTT1: return {{dtt1, TRANSLATION_BITS}};
    case USP: return {{regs.usp}};
    case VBR: return {{regs.vbr}};
    case CAAR: return {{caar, 0xFC}};
    case MSP: return {{regs.m ? regs.a[7] : regs.msp}};
    case ISP: return {{regs.m ? regs.isp : regs.a[7]}};
    default: return std::nullopt;
    }
}

}  // namespace

uint32_t &active_stack_home() { return !regs.s ? regs.usp : master_selected() ? regs.msp : regs.isp; }

void MakeSR() {
    const auto flag = [](uint32_t which) { return (regflags.cznv & which) != 0; };
    regs.sr = regs.t1 << 15 | regs.t0 << 14 | regs.s << 13 | regs.m << 12 | regs.imask << 8 | (regflags.x & 1) << 4 |
              flag(FLAG_N) << 3 | flag(FLAG_Z) << 2 | flag(FLAG_V) << 1 | flag(FLAG_C);
}

void MakeFromSR() {
    // The 68000 and 68010 have neither T0 nor M, so they keep neither bit.
    constexpr uint16_t ONLY_FROM_68020 = 0x5000;
    const uint32_t sr = CPUType > 1 ? regs.sr : regs.sr & ~ONLY_FROM_68020;
    const auto bit = [sr](int number) { return sr >> number & 1u; };
    regs.t1 = bit(15);
    regs.t0 = bit(14);
    select_stack(bit(13), bit(12));
    regs.imask = sr >> 8 & 7;
    regflags.x = bit(4);
    regflags.cznv = bit(3) * FLAG_N | bit(2) * FLAG_Z | bit(1) * FLAG_V | bit(0) * FLAG_C;

    set_special(SPECIAL_IRQ_REQUEST);
    if (regs.t1 || regs.t0)
        set_special(SPECIAL_TRACE);
    else
        clear_special(SPECIAL_TRACE | SPECIAL_TRACE_PENDING);
}

void Exception(int nr, uint32_t oldpc) {
    MakeSR();
    select_stack(true, regs.m);
    if (CPUType == 0)
        push_68000_frame(nr);
    else
        push_formatted_frame(nr, oldpc);
    if (is_interrupt(nr)) leave_master_stack(nr);
    m68k_jump(mac_lget(regs.vbr + 4 * nr));
    regs.t1 = regs.t0 = 0;
    clear_special(SPECIAL_TRACE | SPECIAL_TRACE_PENDING);
}

void Interrupt(int nr) {
    assert(nr < 8 && nr >= 0);
    Exception(VECTOR_AUTOVECTOR_0 + nr, 0);
    regs.imask = nr;
    regs.stopped = 0;
}

int m68k_move2c(int regno, uint32_t *value) {
    const auto target = control_register(regno);
    if (target)
        target->value = *value & target->writable;
    else
        op_illg(0x4E7B);
    return target.has_value();
}

int m68k_movec2(int regno, uint32_t *value) {
    const auto source = control_register(regno);
    if (source)
        *value = source->value;
    else
        op_illg(0x4E7A);
    return source.has_value();
}
