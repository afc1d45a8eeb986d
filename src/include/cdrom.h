// The CD-ROM driver, ".AppleCD".
#pragma once

#include <cstdint>

#include "drive_icon.h"
#include "macos_defs.h"

struct file_handle;

constexpr int16_t CDROMRefNum = -62;
constexpr uint16_t CDROMDriverFlags = 0x6D04;

// The ROM patches copy the icon into the ROM, and note its address.
extern const DriveIcon CDROMIcon;
inline uint32_t CDROMIconAddr;

void CDROMInit();
void CDROMExit();
// Forgets the drive status records, until the next Open.
void CDROMReset();

// False when the handle belongs to another driver.
bool CDROMMountVolume(file_handle *fh);

OSErr CDROMOpen(uint32_t pb, uint32_t dce);
OSErr CDROMPrime(uint32_t pb, uint32_t dce);
OSErr CDROMControl(uint32_t pb, uint32_t dce);
OSErr CDROMStatus(uint32_t pb, uint32_t dce);

// Once a second.
void CDROMInterrupt();
