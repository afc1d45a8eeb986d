// The 68020's full format of an indexed operand, for the processor and the disassembler alike.
#pragma once

#include "mac_memory.h"
#include "ortu_cpu/newcpu.h"

struct FullIndex {
    enum : uint32_t { NO_BASE = 0x80, NO_INDEX = 0x40, INDEX_AFTER_INDIRECTION = 0x04, INDIRECT = 0x03 };

    uint32_t dp;
    int32_t inner, outer;

    // Fetches the displacements that the index word announces.
    FullIndex(uint32_t dp, auto next_word, auto next_long) : dp(dp) {
        const auto displacement = [&](uint32_t size) -> int32_t {
            if (size == 2) return int16_t(next_word());
            return size == 3 ? next_long() : 0;
        };
        inner = displacement(dp >> 4 & 3);
        outer = displacement(dp & INDIRECT);
    }

    uint32_t address(uint32_t base) const {
        const uint32_t index = dp & NO_INDEX ? 0 : scaled_index(dp);
        const uint32_t pointer = (dp & NO_BASE ? 0 : base) + inner;
        if (!(dp & INDIRECT)) return pointer + index;
        return outer + (dp & INDEX_AFTER_INDIRECTION ? mac_lget(pointer) + index : mac_lget(pointer + index));
    }
};
