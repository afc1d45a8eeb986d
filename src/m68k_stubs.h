// The 68k side of our drivers and traps. Each stub hands its work to the host with an EMUL_OP.
#pragma once

#include "cdrom.h"
#include "disk.h"
#include "emul_op.h"
#include "m68k_code.h"
#include "serial.h"
#include "sony.h"

// clang-format off

// Where a driver's five entry points lie, counted from the start of its code.
struct EntryPoints {
    uint16_t open, prime, control, status, close;
};

constexpr uint32_t drvrName = 18;

constexpr Words driver_image(uint16_t flags, const Words &name, EntryPoints at, const Words &code) {
    Words header = {flags, 0, 0, 0};  // no delay, event mask or menu
    for (uint16_t entry : {at.open, at.prime, at.control, at.status, at.close})
        header.push_back(drvrName + size_in_bytes(name) + entry);
    return header + name + code;
}

// Ends a request with the host's result in D0. A positive one means that the host will finish it later.
constexpr Words driver_tail = {
    0x3228, 0x0006,  //         move.w  ioTrap(a0),d1
    0x0801, 0x0009,  //         btst    #9,d1
    0x670C,          //         beq.s   queued
    0x4A40,          //         tst.w   d0
    0x6F02,          //         ble.s   store
    0x4240,          //         clr.w   d0
    0x3140, 0x0010,  // store:  move.w  d0,ioResult(a0)
    RTS,
    0x4A40,          // queued: tst.w   d0
    0x6F04,          //         ble.s   done
    0x4240,          //         clr.w   d0
    RTS,
    0x2F38, 0x08FC,  // done:   move.l  JIODone,-(sp)
    RTS,
};

constexpr Words refuse_close = {0x70E8, RTS};  // moveq #closErr,d0

// A Control entry. The Device Manager ends a kill request itself, so that one must not reach the tail.
constexpr Words control_entry(uint16_t opcode, uint8_t distance_to_tail) {
    return {
        opcode,
        0x0C68, 0x0001, 0x001A,               // cmpi.w  #killCode,csCode(a0)
        uint16_t(0x6600 | distance_to_tail),  // bne.s   tail
        RTS,
    };
}

// A driver that never closes, and whose other entries are one instruction each.
constexpr Words plain_driver(uint16_t flags, const Words &name,
                             uint16_t open, uint16_t prime, uint16_t control, uint16_t status) {
    return driver_image(flags, name, {0, 4, 8, 20, 58},
        Words{open, RTS} +
        Words{prime, 0x600E} +  // bra.s   tail
        control_entry(control, 0x04) +
        Words{status} + driver_tail +
        refuse_close);
}

constexpr Words sony_driver = plain_driver(SonyDriverFlags, pascal_string(".Sony"),
    EOP_SONY_OPEN, EOP_SONY_PRIME, EOP_SONY_CONTROL, EOP_SONY_STATUS);
constexpr Words disk_driver = plain_driver(DiskDriverFlags, pascal_string(".Disk"),
    EOP_DISK_OPEN, EOP_DISK_PRIME, EOP_DISK_CONTROL, EOP_DISK_STATUS);
constexpr Words cdrom_driver = plain_driver(CDROMDriverFlags, pascal_string(".AppleCD"),
    EOP_CDROM_OPEN, EOP_CDROM_PRIME, EOP_CDROM_CONTROL, EOP_CDROM_STATUS);

// Mac OS looks for a serial driver's version in the byte behind its name.
constexpr Words serial_driver(uint16_t flags, std::string_view name, uint16_t port) {
    Words name_and_version = pascal_string(name, SERIAL_VERSION);
    if (name.size() % 2) name_and_version.push_back(SERIAL_VERSION << 8);
    const uint16_t load_port = MOVEQ_0_D0 | port;
    return driver_image(flags, name_and_version, {0, 6, 12, 26, 32},
        Words{load_port, EOP_SERIAL_OPEN, RTS} +
        Words{load_port, EOP_SERIAL_PRIME, 0x601A} +   // bra.s   tail
        Words{load_port} + control_entry(EOP_SERIAL_CONTROL, 0x0E) +
        Words{load_port, EOP_SERIAL_STATUS, 0x6006} +  // bra.s   tail
        Words{load_port, EOP_SERIAL_CLOSE, RTS} +
        driver_tail);
}

constexpr Words ain_driver = serial_driver(0x4D00, ".AIn", 0);
constexpr Words aout_driver = serial_driver(0x4E00, ".AOut", 1);
constexpr Words bin_driver = serial_driver(0x4D00, ".BIn", 2);
constexpr Words bout_driver = serial_driver(0x4E00, ".BOut", 3);

constexpr Words with_interrupts_off(const Words &code) {
    return Words{0x40E7, 0x007C, 0x0700} +  // move sr,-(sp); ori.w #$0700,sr
           code +
           Words{0x46DF, RTS};              // move (sp)+,sr
}

// ADBOp. A0 points at three longs: the buffer, the completion routine and its data.
constexpr Words adbop_patch = with_interrupts_off({
    EOP_ADB_OP,
    0x48E7, 0x70F0,  //         movem.l d1-d3/a0-a3,-(sp)
    0x2648,          //         movea.l a0,a3
    0x4AAB, 0x0004,  //         tst.l   4(a3)
    0x6700, 0x0018,  //         beq.w   none
    0x2053,          //         movea.l (a3),a0
    0x226B, 0x0004,  //         movea.l 4(a3),a1
    0x246B, 0x0008,  //         movea.l 8(a3),a2
    0x2678, 0x0CF8,  //         movea.l ADBBase,a3
    0x4E91,          //         jsr     (a1)
    0x7000,          //         moveq   #0,d0
    0x6000, 0x0004,  //         bra.w   done
    0x70FF,          // none:   moveq   #-1,d0
    0x4CDF, 0x0F0E,  // done:   movem.l (sp)+,d1-d3/a0-a3
});

constexpr Words ins_time_stub = {EOP_INS_TIME, RTS};
constexpr Words rmv_time_stub = with_interrupts_off({EOP_RMV_TIME});
constexpr Words prime_time_stub = with_interrupts_off({EOP_PRIME_TIME});
constexpr Words microseconds_routine = {EOP_MICROSECONDS, RTS};
constexpr Words debugutil_routine = {EOP_DEBUG_UTIL, RTS};

// The host pops the arguments: it returns the new stack pointer in A1 and the caller's address in A0.
constexpr Words scsi_stub = {
    EOP_SCSI_DISPATCH,
    0x2E49,          // movea.l a1,sp
    JMP_A0,
};

constexpr Words get_resource_hook = {
    0x2F03,          // move.l  d3,-(sp)      the resource's type
    0x2078, 0x07F0,  // movea.l $07F0,a0
    0x4E90,          // jsr     (a0)          loads it
    0x221F,          // move.l  (sp)+,d1
    EOP_CHECK_LOAD,
    RTS,
};

constexpr Words put_scrap_hook(uint32_t rom_put_scrap) { return Words{EOP_PUT_SCRAP} + jump_to(rom_put_scrap); }

// A 60 Hz tick goes on into the ROM's tick code. Any other interrupt leaves by the exit just before the glue.
constexpr Words interrupt_glue = {
    EOP_INTERRUPT,
    0x4A80,          // tst.l   d0
    0x67F4,          // beq.s   *-10
};

// BlockMove's cache flush, which the ROM and a system patch both hold, and what becomes of it once A0 and A1 are popped.
constexpr Pattern bmove_dat = "205F 225F 0C38 0004 012F";
constexpr Edit block_move_edit = {4, {EOP_BLOCK_MOVE, MOVEQ_0_D0, RTS}};

// clang-format on
