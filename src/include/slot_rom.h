// The declaration ROM through which Mac OS finds the video and Ethernet drivers. It fills the end of the ROM copy.
#pragma once

#include <cstdint>

#include <cstdint>

constexpr uint16_t BOARD_ID = 0x515A;

// Describes the current VideoMonitor, so the display must be open.
bool InstallSlotROM();

// 0 while none is installed.
uint32_t SlotROMSize();

// To be called after any change to the image. The ROM area must be writable.
void ChecksumSlotROM();
