// Checking the ROM, patching our copy of it, and entering our drivers into Mac OS.
#pragma once

#include <cstdint>

// Sets ROMVersion. False for a version that the patches do not know.
bool CheckROM();
// Needs ROMBaseMac, the machine model and the display. False when the image is not what its version promises.
bool PatchROM();

// On the "MacOS" thread, when Mac OS gets there.
void InstallDrivers(uint32_t pb);
void InstallSERD();
void PatchAfterStartup();

// Set by PatchROM.
inline uint32_t UniversalInfo;  // ROM offset of the machine description record
inline uint32_t PutScrapPatch;  // Mac address of the PutScrap hook; 0 when the ROM has no PutScrap to go on to

// Switches for whoever brings up a new ROM.
inline bool PrintROMInfo;
inline uint32_t ROMBreakpoint;  // a ROM offset, or 0
