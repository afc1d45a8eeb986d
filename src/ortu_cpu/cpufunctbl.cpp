/*
 * Builds the dispatch table for the chosen processor. Every slot starts as illegal, general
 * handlers go in next and are copied to the opcodes merged onto them, and handlers for a single
 * opcode come last.
 */
#include <algorithm>
#include <cstdlib>

#include "big_endian.h"
#include "machine.h"
#include "ortu_cpu/cpustbl.h"
#include "ortu_cpu/readcpu.h"

cpuop_func cpufunctbl[OPCODE_COUNT];

namespace {

constexpr const HandlerEntry *LIST_FOR_LEVEL[LEVEL_COUNT] = {op_smalltbl_4, op_smalltbl_3, op_smalltbl_2, op_smalltbl_1,
                                                             op_smalltbl_0};

CpuLevel cpu_level() {
    if (CPUType == 4) return LEVEL_68040;
    if (FPUType != 0) return LEVEL_68020_FPU;
    if (CPUType >= 2) return LEVEL_68020;
    return CPUType == 1 ? LEVEL_68010 : LEVEL_68000;
}

// The table is indexed by the opcode as a little-endian host loads it: 4E71 has slot 714E.
cpuop_func &slot(uint16_t opcode) { return cpufunctbl[swap_bytes(opcode)]; }

void install(const HandlerEntry *list, bool specific) {
    for (; list->handler; ++list)
        if ((list->specific != 0) == specific) slot(list->opcode) = list->handler;
}

}  // namespace

void build_cpufunctbl() {
    const CpuLevel level = cpu_level();
    std::ranges::fill(cpufunctbl, op_illg_1);
    install(LIST_FOR_LEVEL[level], false);
    for (uint32_t opcode = 0; opcode < OPCODE_COUNT; ++opcode) {
        const opcode_info &info = table68k[opcode];
        if (!info.exists_at(level) || info.canonical == -1) continue;
        // A merged opcode needs its canonical handler installed first.
        if (slot(info.canonical) == op_illg_1) std::abort();
        slot(opcode) = slot(info.canonical);
    }
    // Last, so that these replace copied handlers and are never copied themselves.
    install(LIST_FOR_LEVEL[level], true);
}
