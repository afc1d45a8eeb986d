// The Mac's extended parameter RAM, kept in a file between runs.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr size_t XPRAM_SIZE = 256;

// Atomic, since the watchdog thread reads what Mac OS writes.
inline std::array<std::atomic<uint8_t>, XPRAM_SIZE> XPRAM;

using XPRAMImage = std::array<uint8_t, XPRAM_SIZE>;
XPRAMImage xpram_snapshot();

void XPRAMInit();
void XPRAMExit();

void LoadXPRAM();
void SaveXPRAM();
void ZapPRAM();
