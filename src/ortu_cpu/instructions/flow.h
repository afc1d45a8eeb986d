// Branches, calls, returns and traps.
#pragma once

#include "ortu_cpu/instructions/flags.h"
#include "ortu_cpu/instructions/operands.h"

// A displacement counts from the word after the opcode.
template <Operand displacement>
uint32_t branch_target(uint32_t word) {
    // Taken before read moves the program counter past a displacement word.
    const uint32_t base = current_pc();
    return base + read<Long, displacement>(word);
}

template <Condition condition, Operand displacement>
void bcc(uint32_t word) {
    // Worked out even when the branch is not taken, so that the displacement is stepped over.
    const uint32_t target = branch_target<displacement>(word);
    if (cctrue(condition)) jump(target);
}

template <Condition condition>
void bcc_to_odd_address(uint32_t word) {
    if (!cctrue(condition)) return;
    // No displacement is fetched, so current_pc() is still the word after the opcode, and the
    // target has displacement -1.
    last_addr_for_exception_3 = current_pc() + 2;
    last_fault_for_exception_3 = current_pc() - 1;  // the target
    last_op_for_exception_3 = opcode_of(word);
    take_exception(VECTOR_ADDRESS_ERROR);
}

template <Condition condition, Operand counter>
void dbcc(uint32_t word) {
    const uint32_t target = branch_target<ImmWord>(word);
    if (cctrue(condition)) return;
    const Word count = read<Word, counter>(word);
    write<Word, counter>(word, count - 1);
    // The old count decides: 3 jumps three times, and 0 becomes 0xFFFF and falls through.
    if (count != 0) jump(target);
}

template <Condition condition, Operand op>
void scc(uint32_t word) {
    write<Byte, op>(word, cctrue(condition) ? 0xFF : 0x00);
}

template <Operand op>
void jmp(uint32_t word) {
    jump(address_of<op>(word));
}

inline void call(uint32_t target) {
    // The target is already worked out, so the return address lies past the extension words, and
    // JSR through A7 uses the value before the push.
    push(current_pc());
    jump(target);
}

template <Operand op>
void jsr(uint32_t word) {
    call(address_of<op>(word));
}

template <Operand displacement>
void bsr(uint32_t word) {
    call(branch_target<displacement>(word));
}

inline void rts() { jump(pop<Long>()); }

inline void rtd() {
    const uint32_t target = pop<Long>();
    regs.a[7] += sign_extend(fetch<Word>());
    jump(target);
}

inline void nop() {}

// The trap number is in the opcode's low four bits, which the exchanged bytes put at bit 8: 0x4E45
// arrives as 0x454E and gives 5.
inline void trap(uint32_t word) { take_exception(VECTOR_TRAP_0 + (word >> 8 & 15)); }

template <Condition condition, Operand operand>
void trapcc() {
    skip<operand>();
    if (cctrue(condition)) take_exception(VECTOR_TRAPCC, current_pc());
}

// BKPT, CALLM and RTM are illegal instructions that stack the address after their opcode.
inline void unimplemented(uint32_t word) { call_core<op_illg>(opcode_of(word)); }
