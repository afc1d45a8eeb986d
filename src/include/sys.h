// The host disk layer: the only code that touches the files and devices behind the Mac's drives.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct file_handle;

void SysInit();
void SysExit();

// Held by whoever works on a handle or a drive record: by the drivers on the "MacOS" thread, and by the Mount menu on
// the window's. Opening, closing and the Mount menu's two calls take it themselves.
inline std::mutex drive_lock;

// Default settings, found by probing the machine.
void SysAddFloppyPrefs();
void SysAddDiskPrefs();
void SysAddCDROMPrefs();
void SysAddSerialPrefs();

// For the Mount menu, from any thread: the paths of the open drives that are not fixed, in the order of opening.
std::vector<std::string> SysRemovableVolumes();
void SysMountVolume(const std::string &name);

// Null on failure. Every call below takes a null handle, too.
file_handle *Sys_open(const std::string &path, bool read_only);
void Sys_close(file_handle *fh);

// Offsets count from the start of the disk data. Any result but `length` is a failure. A write that would pass the end
// of the disk writes nothing.
uint32_t Sys_read(file_handle *fh, void *buffer, int64_t offset, uint32_t length);
uint32_t Sys_write(file_handle *fh, const void *buffer, int64_t offset, uint32_t length);

// An image file is a fixed disk that is always there.
int64_t SysGetFileSize(file_handle *fh);
bool SysIsReadOnly(file_handle *fh);
bool SysIsFixedDisk(file_handle *fh);
bool SysIsDiskInserted(file_handle *fh);
bool SysFormat(file_handle *fh);
void SysEject(file_handle *fh);
void SysPreventRemoval(file_handle *fh);
void SysAllowRemoval(file_handle *fh);

// A place on a CD, in plain numbers.
struct MSF {
    uint8_t minute, second, frame;
};

// The replies of the SCSI commands READ TOC and READ SUB-CHANNEL, with addresses as minute, second and frame.
using CDTableOfContents = std::array<uint8_t, 804>;
using CDPosition = std::array<uint8_t, 16>;

// CD audio. An image file has none.
bool SysCDReadTOC(file_handle *fh, CDTableOfContents &toc);
bool SysCDGetPosition(file_handle *fh, CDPosition &position);
bool SysCDPlay(file_handle *fh, MSF start, MSF end);
bool SysCDStop(file_handle *fh, MSF lead_out);
bool SysCDPause(file_handle *fh);
bool SysCDResume(file_handle *fh);
bool SysCDScan(file_handle *fh, MSF start, bool reverse);
void SysCDSetVolume(file_handle *fh, uint8_t left, uint8_t right);
void SysCDGetVolume(file_handle *fh, uint8_t &left, uint8_t &right);
