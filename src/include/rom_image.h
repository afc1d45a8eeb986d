// Reading, searching and changing our copy of the ROM. The file is outside input: every offset is checked.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "m68k_code.h"

// Thrown by everything here when the image leads outside itself, and by the patches when it lacks what they need.
struct UnusableROM {};

std::span<uint8_t> rom_bytes(uint32_t offset, uint32_t size);
uint16_t rom_word(uint32_t offset);
uint32_t rom_long(uint32_t offset);
void rom_put(uint32_t offset, const Words &words);

// The first offset in [from, to) at which the image holds the pattern, or 0.
uint32_t search_rom(const Pattern &pattern, uint32_t from, uint32_t to);

// The ROM offset of a resource's data, or 0. With `cont` the search goes on behind the last resource found.
uint32_t find_rom_resource(uint32_t type, int16_t id, bool cont = false);
// The ROM offset of a trap's code, or 0.
uint32_t find_rom_trap(uint16_t trap);
// The ROM offset of the machine description record of a 32-bit ROM, or 0.
uint32_t find_machine_description();

void print_rom_info();

// The header
constexpr uint32_t romChecksum = 0x00, romVersion = 0x08, romSubVersion = 0x12;
constexpr uint32_t romResourceMap = 0x1A, romTrapTable = 0x22;

// A resource entry
constexpr uint32_t rsrcNext = 8, rsrcData = 12, rsrcType = 16, rsrcID = 20, rsrcName = 23;

// The machine description record
constexpr uint32_t univDecoderInfo = 0x00, univNuBusInfo = 0x0C, univHWConfig = 0x10, univMachineID = 0x12;
constexpr uint32_t univROM85 = 0x14, univFPUConfig = 0x16, univBasesValid = 0x18, univFeatures = 0x1C;

// Follows the chain of resource entries from `entry` to the first that is wanted. Returns its ROM offset, or 0.
uint32_t walk_rom_resources(uint32_t entry, const std::function<bool(uint32_t entry)> &wanted);
inline uint32_t first_rom_resource() { return rom_long(rom_long(romResourceMap)); }
