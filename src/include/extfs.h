// The shared folder: a host directory that the File System Manager mounts as a Mac volume.
#pragma once

#include <cstdint>

#include "macos_defs.h"

void ExtFSInit();
void ExtFSExit();

// Registers the file system and mounts its volume. Once per boot, when Mac OS is running.
void InstallExtFS();

// The File System Manager's two ways in: its messages, and the file system calls.
OSErr ExtFSComm(uint16_t message, uint32_t paramBlock, uint32_t globalsPtr);
OSErr ExtFSHFS(uint32_t vcb, uint16_t selectCode, uint32_t paramBlock, uint32_t globalsPtr, int16_t fsid);
