// The hard disk driver, ".Disk".
#pragma once

#include <cstdint>

#include "drive_icon.h"
#include "macos_defs.h"

struct file_handle;

constexpr int16_t DiskRefNum = -63;
constexpr uint16_t DiskDriverFlags = 0x6F04;

// The ROM patches copy the icon into the ROM, and note its address.
extern const DriveIcon DiskIcon;
inline uint32_t DiskIconAddr;

void DiskInit();
void DiskExit();
// Forgets the drive status records, until the next Open.
void DiskReset();

// False when the handle belongs to another driver.
bool DiskMountVolume(file_handle *fh);

OSErr DiskOpen(uint32_t pb, uint32_t dce);
OSErr DiskPrime(uint32_t pb, uint32_t dce);
OSErr DiskControl(uint32_t pb, uint32_t dce);
OSErr DiskStatus(uint32_t pb, uint32_t dce);

// Once a second.
void DiskInterrupt();
