// What memory_init mapped, for the processor's short cuts around the banks.
#pragma once

#include <cstdint>

#include "big_endian.h"
#include "mac_memory.h"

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

// Nearly every access goes to RAM, so it is tried before the banks.
template <class T>
T load(uint32_t address) {
    if (address < direct_ram.limit) [[likely]]
        return load_big<T>(direct_ram.host + address);
    return sizeof(T) == 1 ? mac_bget(address) : sizeof(T) == 2 ? mac_wget(address) : mac_lget(address);
}

template <class T>
void store(uint32_t address, T value) {
    if (address < direct_ram.limit) [[likely]]
        return store_big(direct_ram.host + address, value);
    sizeof(T) == 1 ? mac_bput(address, value) : sizeof(T) == 2 ? mac_wput(address, value) : mac_lput(address, value);
}

// The diagnostics switch that reports every access to unmapped space and every write to ROM.
inline bool illegal_mem;
