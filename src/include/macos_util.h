// What several modules need when they work on Mac OS's own structures.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>

void EnqueueMac(uint32_t element, uint32_t queue);
// False if the element was not in the queue.
bool DequeueMac(uint32_t element, uint32_t queue);

// The lowest number from `number` up that no drive in the drive queue has.
int FindFreeDriveNumber(int number);

// A cleared block in the system heap, or 0. It runs 68k code.
uint32_t NewPtrSysClear(uint32_t size);

// Writes 68k code or data word by word, and returns the address behind it.
uint32_t mac_put_words(uint32_t address, std::span<const uint16_t> words);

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
