// The FPU's 32 predicates, and the four instructions that test them.
#include "mac_memory.h"
#include "ortu_cpu/fpu.h"
#include "ortu_cpu/fpu_state.h"

using namespace fpu;

namespace {

// A predicate is the set of outcomes for which it holds, and a bit that makes it object to a NaN.
enum { EQUAL = 1, GREATER = 2, LESS = 4, UNORDERED = 8, SIGNALLING = 0x10, PREDICATE_MASK = 0x3F };

constexpr int NO_SUCH_PREDICATE = -1;

int outcome() {
    if ((sw & SW_CLASS) == SW_NAN) return UNORDERED;
    if ((sw & SW_CLASS) == SW_ZERO) return EQUAL;
    return sw & SW_NEGATIVE ? LESS : GREATER;
}

// 1 if the predicate in the low bits of this word holds, 0 if not.
int fpp_cond(uint32_t word) {
    const int predicate = word & PREDICATE_MASK;
    if (predicate >= 2 * SIGNALLING) return NO_SUCH_PREDICATE;
    if (predicate & SIGNALLING && outcome() == UNORDERED) {
        sw |= SW_BSUN;
        sw_accrued |= SW_IE;
    }
    return (predicate & outcome()) != 0;
}

}  // namespace

void fbcc_opp(uint32_t opcode, uint32_t pc, uint32_t displacement) {
    const int holds = fpp_cond(opcode);
    if (holds == NO_SUCH_PREDICATE) return refuse(opcode, pc - 2);
    if (holds) m68k_jump(pc + displacement);
}

void fscc_opp(uint32_t opcode, uint16_t extension) {
    const int holds = fpp_cond(extension);
    if (holds == NO_SUCH_PREDICATE) return fpuop_illg(opcode, extension);

    const uint8_t byte = holds ? 0xFF : 0x00;
    if (ea_mode(opcode) == DREG) {
        uint32_t &dn = regs.d[ea_register(opcode)];
        dn = (dn & ~0xFFu) | byte;
    } else if (uint32_t address; get_fp_ad(opcode, &address)) {
        mac_bput(step_over(opcode, address, 1), byte);
    }
}

void fdbcc_opp(uint32_t opcode, uint16_t extension) {
    const int holds = fpp_cond(extension);
    if (holds == NO_SUCH_PREDICATE) return fpuop_illg(opcode, extension);

    const uint32_t base = m68k_current_pc();
    const int16_t displacement = next_iword();
    if (holds) return;
    uint32_t &dn = regs.d[ea_register(opcode)];
    const uint16_t count = dn;
    dn = (dn & ~0xFFFFu) | uint16_t(count - 1);
    if (count != 0) m68k_jump(base + displacement);
}

void ftrapcc_opp(uint32_t opcode, uint32_t oldpc) {
    const int holds = fpp_cond(mac_wget(oldpc));
    if (holds == NO_SUCH_PREDICATE) return refuse(opcode, oldpc - 2);
    if (holds) Exception(VECTOR_TRAPCC, oldpc - 2);
}
