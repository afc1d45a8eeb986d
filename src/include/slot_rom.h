// The declaration ROM through which Mac OS finds the video and Ethernet drivers. It fills the end of the ROM copy.
#pragma once

#include <cstdint>

constexpr uint16_t BOARD_ID = 0x515A;

// The IDs of the two list entries that the video driver looks up, to change them with the mode.
constexpr uint8_t minorBaseOS = 0x0A, mVidParams = 0x01;

// Describes the current VideoMonitor, so the display must be open.
bool InstallSlotROM();

// 0 while none is installed.
uint32_t SlotROMSize();

// To be called after any change to the image. The ROM area must be writable.
void ChecksumSlotROM();
