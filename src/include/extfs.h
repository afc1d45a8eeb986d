// The shared folder: a host directory that the File System Manager mounts as a Mac volume.
#pragma once

#include <cstdint>

void ExtFSInit();
void ExtFSExit();

// Registers the file system and mounts its volume. Once per boot, when Mac OS is running.
void InstallExtFS();

// The File System Manager's two ways in: its messages, and the file system calls.
int16_t ExtFSComm(uint16_t message, uint32_t paramBlock, uint32_t globalsPtr);
int16_t ExtFSHFS(uint32_t vcb, uint16_t selectCode, uint32_t paramBlock, uint32_t globalsPtr, int16_t fsid);
