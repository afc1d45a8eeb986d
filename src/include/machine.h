// Which Mac is being emulated. Set once by InitAll, before the processor runs.
#pragma once

#include <cstdint>

constexpr uint16_t ROM_VERSION_CLASSIC = 0x0276;
constexpr uint16_t ROM_VERSION_32 = 0x067C;

inline uint16_t ROMVersion;
inline int32_t CPUType;  // 0 = 68000, 1 = 68010, ... 4 = 68040
inline int32_t FPUType;  // 1 with an FPU, else 0
inline bool TwentyFourBitAddressing;
inline bool CPUIs68060;
