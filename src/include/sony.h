// The floppy driver, ".Sony".
#pragma once

#include <cstdint>

#include "drive_icon.h"
#include "macos_defs.h"

struct file_handle;

constexpr int16_t SonyRefNum = -5;
constexpr uint16_t SonyDriverFlags = 0x6F00;

// The ROM patches copy the icons into the ROM, and note their addresses.
extern const DriveIcon SonyDiskIcon, SonyDriveIcon;
inline uint32_t SonyDiskIconAddr, SonyDriveIconAddr;

void SonyInit();
void SonyExit();
// Forgets the drive status records, until the next Open.
void SonyReset();

// False when the handle belongs to another driver.
bool SonyMountVolume(file_handle *fh);

OSErr SonyOpen(uint32_t pb, uint32_t dce);
OSErr SonyPrime(uint32_t pb, uint32_t dce);
OSErr SonyControl(uint32_t pb, uint32_t dce);
OSErr SonyStatus(uint32_t pb, uint32_t dce);

// Once a second.
void SonyInterrupt();
