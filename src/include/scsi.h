// The SCSI Manager, on the host's own SCSI devices.
#pragma once

#include <cstdint>
#include <span>

#include "cpu_emulation.h"
#include "macos_defs.h"

constexpr OSErr scCommErr = 2;
constexpr OSErr scBadParmsErr = 4;
constexpr OSErr scPhaseErr = 5;
constexpr OSErr scCompareErr = 6;
constexpr OSErr scMgrBusyErr = 7;
constexpr OSErr scSequenceErr = 8;

constexpr int SCSI_TARGETS = 8;

void SCSIInit();
void SCSIExit();

// The trap itself. It leaves the return address in A0 and the caller's stack pointer in A1.
void SCSIDispatch(M68kRegisters *r);

OSErr SCSIReset();
OSErr SCSIGet();
OSErr SCSISelect(int target);
OSErr SCSICmd(uint32_t length, uint32_t command);
OSErr SCSIRead(uint32_t tib);
OSErr SCSIWrite(uint32_t tib);
// The time-out is in 60ths of a second.
OSErr SCSIComplete(uint32_t timeout, uint32_t message, uint32_t status);
int16_t SCSIStat();
int16_t SCSIMgrBusy();

// The host's side.

// An entry of the scatter/gather list. It holds a Mac address: the frame buffer may move before the command is sent.
struct ScsiTransfer {
    uint32_t sg_ptr, sg_len;
};

bool scsi_is_target_present(int target);
// Chooses the device and the command for scsi_send_cmd. False when there is no such device.
bool scsi_set_command(int target, int lun, std::span<const uint8_t> command);
// False when the command did not go through. `length` is the sum of the transfers, whose ranges have been checked.
bool scsi_send_cmd(uint32_t length, bool reading, std::span<const ScsiTransfer> transfers, uint16_t &status,
                   uint32_t timeout);
