// What memory_init mapped, for the processor's short cuts around the banks.
#pragma once

#include <cstdint>

struct MacArea {
    uint8_t *host;
    uint32_t base;  // the Mac address of host[0]
    uint32_t size;  // the bytes that the Mac can reach
};

struct AreaPosition {
    const MacArea *area;  // null in unmapped space
    uint32_t offset;
};

AreaPosition find_area_position(uint32_t address);

// RAM starts at address 0, so a long at any address below `limit` lies whole at host + address.
struct DirectRam {
    uint8_t *host;
    uint32_t limit;
};

inline DirectRam direct_ram;

// The diagnostics switch that reports every access to unmapped space and every write to ROM.
inline bool illegal_mem;
