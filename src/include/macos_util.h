// What several modules need when they work on Mac OS's own structures.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>

#include "cpu_emulation.h"

void EnqueueMac(uint32_t element, uint32_t queue);
// False if the element was not in the queue.
bool DequeueMac(uint32_t element, uint32_t queue);

// The lowest number from `number` up that no drive in the drive queue has.
int FindFreeDriveNumber(int number);

// Calls of Mac OS, which run 68k code. The first gives back the registers as the trap left them.
M68kRegisters call_trap(uint16_t trap, M68kRegisters r);
// A cleared block in the system heap, or 0.
uint32_t NewPtrSysClear(uint32_t size);
void DisposePtr(uint32_t block);
// Enters a drive status record into the drive queue.
void AddDrive(int16_t ref_num, int number, uint32_t status);
void post_disk_event(int number);

// Writes 68k code or data word by word, and returns the address behind it.
uint32_t mac_put_words(uint32_t address, std::span<const uint16_t> words);

// A deferred task that ends a driver's request. Behind it lie its code and what that code hands to IODone.
constexpr uint32_t doneCode = 20, doneResult = 30, doneDCE = 34, DONE_TASK_SIZE = 38;
// Makes one in a cleared block, and returns the block.
uint32_t build_done_task(uint32_t task);

// True once Mac OS is far enough to take clock ticks and input.
bool mac_os_is_up();

// Local time as seconds since 1 January 1904.
uint32_t TimeToMacTime(time_t t);

int32_t DebugUtil(uint32_t selector);

// Where the volume lies in an image file of this size.
void FileDiskLayout(int64_t size, const uint8_t *header, int64_t &start, int64_t &length);

// Offers a host file handle to the floppy, hard disk and CD-ROM drivers in turn. True when one of them owns it.
struct file_handle;
bool MountVolume(file_handle *fh);
