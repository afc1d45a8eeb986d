// The one table that turns each reserved opcode into host work.

#include "emul_op.h"

#include <algorithm>
#include <cstdio>

#include "adb.h"
#include "audio.h"
#include "cdrom.h"
#include "clip.h"
#include "clock_chip.h"
#include "cpu_emulation.h"
#include "disk.h"
#include "ether.h"
#include "extfs.h"
#include "interrupts.h"
#include "mac_memory.h"
#include "machine.h"
#include "macos_defs.h"
#include "macos_util.h"
#include "main.h"
#include "rom_image.h"
#include "rom_patches.h"
#include "rsrc_patches.h"
#include "scsi.h"
#include "serial.h"
#include "sony.h"
#include "timer.h"
#include "video.h"
#include "xpram.h"

namespace {

// Shared by the breakpoint and by the fatal path in EmulOp, both of which print the registers
// before they quit.
void print_registers(const M68kRegisters &r) {
    std::printf(
        "d0 %08x d1 %08x d2 %08x d3 %08x\nd4 %08x d5 %08x d6 %08x d7 %08x\n"
        "a0 %08x a1 %08x a2 %08x a3 %08x\na4 %08x a5 %08x a6 %08x a7 %08x\nsr %04x\n",
        r.d[0], r.d[1], r.d[2], r.d[3], r.d[4], r.d[5], r.d[6], r.d[7],  //
        r.a[0], r.a[1], r.a[2], r.a[3], r.a[4], r.a[5], r.a[6], r.a[7], r.sr);
}

void breakpoint(M68kRegisters &r) {
    std::printf("*** Breakpoint\n");
    print_registers(r);
    VideoQuitFullScreen();
    QuitEmulator();
}

void shut_down(M68kRegisters &) { QuitEmulator(Stop::shut_down); }

// Start-up: what the ROM would have learnt from the hardware

void describe_machine(M68kRegisters &r) {
    constexpr uint32_t has_fpu = 1 << 28;
    const uint32_t machine = ROMBaseMac + UniversalInfo;
    r.d[0] = mac_lget(machine + univBasesValid);
    r.d[1] = mac_lget(machine + univFeatures);
    // The ROM's own FPU bit is dropped first, so the bit follows FPUType alone and the other
    // hardware bits pass through.
    r.d[2] = (mac_lget(machine + univHWConfig) & ~has_fpu) | (FPUType ? has_fpu : 0);
    // The record holds the decoder table's place as an offset from the record itself, so the
    // record's address is added.
    r.a[0] = machine + mac_lget(machine + univDecoderInfo);
    r.a[1] = machine;
}

void reset(M68kRegisters &r) {
    TimerReset();
    EtherReset();
    AudioReset();
    SerialReset();
    SonyReset();
    DiskReset();
    CDROMReset();

    const uint32_t top = RAMBaseMac + RAMSize;
    // Must come before the boot globals are written, since they lie in these last 4096 bytes. With
    // RAM from 0 to 0x800000 they start at 0x7FFFE4.
    mac_blkfill(top - 4096, 0, 4096);

    // The boot globals list one bank of RAM.
    const uint32_t globals = top - 28;
    mac_lput(globals, RAMBaseMac);
    mac_lput(globals + 4, RAMSize);
    mac_lput(globals + 8, 0xFFFFFFFF);
    mac_lput(globals + 12, 0);

    describe_machine(r);
    r.a[6] = globals;
    r.a[7] = RAMBaseMac + 0x10000;
}

void boot_globals(M68kRegisters &r) {
    const uint32_t top = RAMBaseMac + RAMSize;
    mac_lput(r.a[4] - 20, top);
    mac_bput(r.a[4] - 26, 0);
    // Only the lowest bit is set; the byte's other bits are kept.
    mac_bput(r.a[4] - 25, mac_bget(r.a[4] - 25) | 1);
    r.a[6] = top;
}

// RAM is mapped no further than the ROM's address.
void boot_stack(M68kRegisters &r) { r.a[1] = RAMBaseMac + std::min(RAMSize, ROMBaseMac) / 4 * 3; }

// Keeps the amount of memory held back while the total changes. With 0x400000 physical and
// 0x3F8000 usable, 0x8000 is reserved, so a RAMSize of 0x1000000 leaves 0xFF8000 usable. Both old
// values must be read before either is overwritten.
void memory_size(M68kRegisters &) {
    constexpr uint32_t usable_size = 0x1EF4, physical_size = 0x1EF8;
    const uint32_t reserved = mac_lget(physical_size) - mac_lget(usable_size);
    mac_lput(physical_size, RAMSize);
    mac_lput(usable_size, RAMSize - reserved);
}

// Mac OS reads the sound chip's version, so a block of memory stands in for the chip.
void install_sound_chip() {
    constexpr uint32_t ASCBase = 0x0CC0, ascVersion = 0x800;
    const uint32_t chip = NewPtrSysClear(4096);
    // Without the block, ASCBase keeps its old value and start-up goes on.
    if (!chip) {
        std::printf("WARNING: No memory for the sound chip's registers\n");
        return;
    }
    // The version goes in before ASCBase points to the block, so a reader who follows the pointer
    // finds it there.
    mac_bput(chip + ascVersion, 0x0F);
    mac_lput(ASCBase, chip);
}

void install_drivers(M68kRegisters &r) {
    InstallDrivers(r.a[0]);
    // The trap takes its number in D0 and the new address in A0. A PutScrapPatch of 0 leaves the
    // ROM's routine in place.
    if (PutScrapPatch) call_trap(trap::SetToolTrapAddress, {.d = {trap::PutScrap}, .a = {PutScrapPatch}});
    if (ROMVersion == ROM_VERSION_32) install_sound_chip();
}

void install_serd(M68kRegisters &) { InstallSERD(); }

// A0 is the resource's handle. The heap keeps a block's size in the low three bytes of its header.
void check_load(M68kRegisters &r) {
    // Both levels can be empty: a null handle, or a handle whose master pointer is null because
    // its block is not loaded. Either way there is nothing to check.
    const uint32_t data = r.a[0] ? mac_lget(r.a[0]) : 0;
    if (data) CheckLoad(r.d[1], mac_wget(r.a[2]), data, mac_lget(data - 8) & 0xFFFFFF);
}

// The clock and the parameter RAM

void clock_chip(M68kRegisters &r) {
    // The answer goes into both registers, for a write as well as a read. The old D1 and D2 are
    // used up before they are replaced.
    r.d[1] = r.d[2] = clock_chip_command(r.d[1], r.d[2]);
    r.d[0] = 0;
}

// Register n holds the index and then receives the byte. This is a plain read: the bits and
// defaults that read_extended puts in for clock chip commands are not applied here.
template <int n>
void xpram_read(M68kRegisters &r) {
    r.d[n] = XPRAM[r.d[n] & 0xFF];
}

// Drivers: A0 is the parameter block, A1 the device control entry

template <OSErr routine(uint32_t pb, uint32_t dce)>
void driver(M68kRegisters &r) {
    // A negative error is widened to the full register: paramErr, -50, leaves 0xFFFFFFCE in D0.
    r.d[0] = routine(r.a[0], r.a[1]);
}

// The four serial drivers share their routines, and give their number in D0.
template <OSErr routine(uint32_t pb, uint32_t dce, uint32_t port)>
void serial_driver(M68kRegisters &r) {
    r.d[0] = routine(r.a[0], r.a[1], r.d[0]);
}

void audio_dispatch(M68kRegisters &r) { r.d[0] = AudioDispatch(r.a[3], r.a[4]); }

// The registers are passed by reference, so the handler finds them moved on past the bytes it
// took. A0 is an offset into the frame, which ether_deliver starts at the end of the header, and
// not an address.
void ether_read_packet(M68kRegisters &r) { EtherReadPacket(r.a[0], r.a[3], r.d[3], r.d[1]); }

// Traps

void adb_op(M68kRegisters &r) { ADBOp(r.d[0], mac_lget(r.a[0])); }
// The return address lies at A7, so the arguments begin 4 bytes above it. They are only read here,
// and A7 stays where it was.
void put_scrap(M68kRegisters &r) { PutScrap(mac_lget(r.a[7] + 8), mac_lget(r.a[7] + 4), mac_lget(r.a[7] + 12)); }
void ins_time(M68kRegisters &r) { r.d[0] = InsTime(r.a[0], r.d[1]); }
void rmv_time(M68kRegisters &r) { r.d[0] = RmvTime(r.a[0]); }
void prime_time(M68kRegisters &r) { r.d[0] = PrimeTime(r.a[0], r.d[0]); }
void microseconds(M68kRegisters &r) { Microseconds(r.a[0], r.d[0]); }
void scsi_dispatch(M68kRegisters &r) { SCSIDispatch(&r); }
void debug_util(M68kRegisters &r) { r.d[0] = DebugUtil(r.d[0]); }

void block_move(M68kRegisters &r) {
    // A0 is the start and A1 the length in bytes. Code cached from the old contents must not run
    // after the move. A range that is not readable as a whole is left alone.
    if (const auto code = mac_readable(r.a[0], r.a[1])) FlushCodeCache(code->data(), code->size());
}

// The shared folder: the arguments lie on the stack, below the room for the result

void extfs_comm(M68kRegisters &r) {
    const uint32_t sp = r.a[7];
    // The return address takes 4 bytes and the arguments 4 + 4 + 2, so the result's word lies at
    // 14.
    mac_wput(sp + 14, ExtFSComm(mac_wget(sp + 12), mac_lget(sp + 8), mac_lget(sp + 4)));
}

void extfs_hfs(M68kRegisters &r) {
    const uint32_t sp = r.a[7];
    // Here the arguments take 2 + 4 + 4 + 2 + 4 bytes above the return address, which puts the
    // result at 20.
    mac_wput(sp + 20,
             ExtFSHFS(mac_lget(sp + 16), mac_wget(sp + 14), mac_lget(sp + 10), mac_lget(sp + 6), mac_wget(sp + 4)));
}

// Interrupts

// Clear the cause first: one raised while its handlers run must survive for the next interrupt.
bool take_cause(uint32_t cause) {
    if (!(InterruptFlags & cause)) return false;
    ClearInterruptFlag(cause);
    return true;
}

// D0 tells the ROM whether to go on with its own vertical-blank work.
void interrupt(M68kRegisters &r) {
    r.d[0] = 0;
    // The cause is taken before Mac OS is asked for, so a tick during start-up is used up and not
    // kept for later. D0 then stays 0.
    if (take_cause(IRQSRC_60HZ) && mac_os_is_up()) {
        TimerInterrupt();
        VideoInterrupt();
        if (ROMVersion == ROM_VERSION_32) call_trap(trap::DoVBLTask, {});  // for slot 0
        r.d[0] = 1;
    }

    if (take_cause(IRQSRC_1HZ) && mac_os_is_up()) {
        SonyInterrupt();
        DiskInterrupt();
        CDROMInterrupt();
    }

    // Serial, Ethernet and audio are served even while Mac OS is not up, unlike the other causes.
    if (take_cause(IRQSRC_SERIAL)) SerialInterrupt();

    if (take_cause(IRQSRC_ETHER)) EtherInterrupt();

    if (take_cause(IRQSRC_AUDIO)) AudioInterrupt();

    if (take_cause(IRQSRC_ADB) && mac_os_is_up()) ADBInterrupt();

    if (take_cause(IRQSRC_NMI) && mac_os_is_up()) TriggerNMI();
}

// The lookup goes by position and never reads the opcode, which is there for the checks below the
// table to compare.
struct Row {
    uint16_t opcode;
    void (*handler)(M68kRegisters &);
};

constexpr Row table[] = {
    {EOP_BREAKPOINT, breakpoint},
    {EOP_SHUTDOWN, shut_down},
    {EOP_RESET, reset},
    {EOP_CLOCK_CHIP, clock_chip},
    {EOP_XPRAM_READ_D1, xpram_read<1>},
    {EOP_XPRAM_READ_D0, xpram_read<0>},
    {EOP_BOOT_GLOBALS, boot_globals},
    {EOP_BOOT_STACK, boot_stack},
    {EOP_MEMORY_SIZE, memory_size},
    {EOP_INSTALL_DRIVERS, install_drivers},
    {EOP_INSTALL_SERD, install_serd},

    {EOP_SONY_OPEN, driver<SonyOpen>},
    {EOP_SONY_PRIME, driver<SonyPrime>},
    {EOP_SONY_CONTROL, driver<SonyControl>},
    {EOP_SONY_STATUS, driver<SonyStatus>},

    {EOP_DISK_OPEN, driver<DiskOpen>},
    {EOP_DISK_PRIME, driver<DiskPrime>},
    {EOP_DISK_CONTROL, driver<DiskControl>},
    {EOP_DISK_STATUS, driver<DiskStatus>},

    {EOP_CDROM_OPEN, driver<CDROMOpen>},
    {EOP_CDROM_PRIME, driver<CDROMPrime>},
    {EOP_CDROM_CONTROL, driver<CDROMControl>},
    {EOP_CDROM_STATUS, driver<CDROMStatus>},

    {EOP_VIDEO_OPEN, driver<VideoDriverOpen>},
    {EOP_VIDEO_CONTROL, driver<VideoDriverControl>},
    {EOP_VIDEO_STATUS, driver<VideoDriverStatus>},

    {EOP_SERIAL_OPEN, serial_driver<SerialOpen>},
    {EOP_SERIAL_PRIME, serial_driver<SerialPrime>},
    {EOP_SERIAL_CONTROL, serial_driver<SerialControl>},
    {EOP_SERIAL_STATUS, serial_driver<SerialStatus>},
    {EOP_SERIAL_CLOSE, serial_driver<SerialClose>},

    {EOP_ETHER_OPEN, driver<EtherOpen>},
    {EOP_ETHER_CONTROL, driver<EtherControl>},
    {EOP_ETHER_READ_PACKET, ether_read_packet},

    {EOP_ADB_OP, adb_op},
    {EOP_INS_TIME, ins_time},
    {EOP_RMV_TIME, rmv_time},
    {EOP_PRIME_TIME, prime_time},
    {EOP_MICROSECONDS, microseconds},
    {EOP_SCSI_DISPATCH, scsi_dispatch},
    {EOP_INTERRUPT, interrupt},
    {EOP_PUT_SCRAP, put_scrap},
    {EOP_CHECK_LOAD, check_load},
    {EOP_AUDIO_DISPATCH, audio_dispatch},
    {EOP_EXTFS_COMM, extfs_comm},
    {EOP_EXTFS_HFS, extfs_hfs},
    {EOP_BLOCK_MOVE, block_move},

    {EOP_SOUNDIN_OPEN, driver<SoundInOpen>},
    {EOP_SOUNDIN_PRIME, driver<SoundInPrime>},
    {EOP_SOUNDIN_CONTROL, driver<SoundInControl>},
    {EOP_SOUNDIN_STATUS, driver<SoundInStatus>},
    {EOP_SOUNDIN_CLOSE, driver<SoundInClose>},

    {EOP_DEBUG_UTIL, debug_util},
};

// A row added, dropped or moved without its opcode stops the build here, where it would otherwise
// send opcodes to the wrong handler. Together the two checks also place EOP_RETURN just below the
// first row, so it has no handler in the table.
static_assert(std::size(table) == EOP_DEBUG_UTIL - EOP_RETURN);
static_assert(std::ranges::all_of(table, [](const Row &row) { return row.opcode == EOP_BREAKPOINT + (&row - table); }));

}  // namespace

void EmulOp(uint16_t opcode, M68kRegisters *r) {
    // An opcode below the first row gives a negative difference, which becomes a huge size_t: -1
    // turns into the largest value. One comparison therefore rejects both ends.
    const size_t index = opcode - EOP_BREAKPOINT;
    if (index < std::size(table)) return table[index].handler(*r);

    std::printf("FATAL: EMUL_OP called with bogus opcode %08x\n", opcode);
    print_registers(*r);
    QuitEmulator();
}
