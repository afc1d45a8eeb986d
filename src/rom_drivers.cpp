// Our drivers' places in the ROM copy, and their way into Mac OS's unit table.
#include "rom_drivers.h"

#include <cstdio>

#include "cpu_emulation.h"
#include "m68k_stubs.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "prefs.h"
#include "rom_image.h"
#include "rom_patches.h"

namespace {

uint32_t sony_offset, serd_offset, microseconds_offset, debugutil_offset;

struct Driver {
    uint32_t at;  // from the start of its area
    int16_t reference_number;
    const Words &image;
};

constexpr Driver SONY = {0x000, SonyRefNum, sony_driver};
constexpr Driver DISK = {0x100, DiskRefNum, disk_driver};
constexpr Driver CDROM = {0x200, CDROMRefNum, cdrom_driver};
constexpr uint32_t GET_RESOURCE_HOOK_AT = 0x300;
constexpr struct {
    uint32_t at;
    const DriveIcon &icon;
    uint32_t &address;
} ICONS[] = {
    {0x400, SonyDiskIcon, SonyDiskIconAddr},
    {0x600, SonyDriveIcon, SonyDriveIconAddr},
    {0x800, DiskIcon, DiskIconAddr},
    {0xA00, CDROMIcon, CDROMIconAddr},
};
constexpr uint32_t PUT_SCRAP_HOOK_AT = 0xC00;

constexpr uint32_t SERD_ENTRY_AT = 12;
constexpr Driver SERIAL_DRIVERS[] = {
    {0x100, -6, ain_driver},
    {0x200, -7, aout_driver},
    {0x300, -8, bin_driver},
    {0x400, -9, bout_driver},
};

// The other registers go on from one trap to the next.
void call_with_a0(uint16_t trap, M68kRegisters &r, uint32_t a0) {
    r.a[0] = a0;
    Execute68kTrap(trap, &r);
}

void add_os_trap(uint16_t trap, uint32_t offset, M68kRegisters &r) {
    if (!offset) return;
    r.d[0] = trap;
    call_with_a0(trap::SetOSTrapAddress, r, ROMBaseMac + offset);
}

// Locks a new device control entry and points it at its image. Returns the entry, or 0 when Mac OS made none.
uint32_t fill_control_entry(uint32_t handle, const Driver &driver, uint32_t image, M68kRegisters &r) {
    if (handle) call_with_a0(trap::HLock, r, handle);
    const uint32_t dce = handle ? mac_lget(handle) : 0;
    if (!dce) {
        std::printf("WARNING: Cannot install driver %d\n", driver.reference_number);
        return 0;
    }
    mac_lput(dce + dCtlDriver, image);
    mac_wput(dce + dCtlFlags, *driver.image.begin());
    return dce;
}

void install_block_driver(const Driver &driver, uint32_t pb, M68kRegisters &r) {
    const uint32_t image = ROMBaseMac + sony_offset + driver.at;
    r.d[0] = driver.reference_number;
    call_with_a0(trap::DriverInstallReserveMem, r, image);

    const uint32_t unit_table = mac_lget(lowmem::UTableBase);
    const uint32_t unit = ~driver.reference_number;
    if (!fill_control_entry(unit_table ? mac_lget(unit_table + 4 * unit) : 0, driver, image, r)) return;
    if (!pb) {
        std::printf("WARNING: No parameter block to open driver %d with\n", driver.reference_number);
        return;
    }
    mac_lput(pb + ioNamePtr, image + drvrName);
    call_with_a0(trap::Open, r, pb);
}

}  // namespace

void place_driver_area(uint32_t offset) {
    sony_offset = offset;
    for (const Driver &driver : {SONY, DISK, CDROM}) rom_put(offset + driver.at, driver.image);
    rom_put(offset + GET_RESOURCE_HOOK_AT, get_resource_hook);
    for (const auto &[at, icon, address] : ICONS) {
        std::ranges::copy(icon, rom_bytes(offset + at, icon.size()).begin());
        address = ROMBaseMac + offset + at;
    }
}

void place_serial_area(uint32_t offset) {
    serd_offset = offset;
    rom_put(offset + SERD_ENTRY_AT, {EOP_INSTALL_SERD, RTS});
    for (const Driver &driver : SERIAL_DRIVERS) rom_put(offset + driver.at, driver.image);
}

void place_prime_time(uint32_t offset) {
    microseconds_offset = debugutil_offset = 0;
    if (!offset) return;
    microseconds_offset = offset + size_in_bytes(prime_time_stub);
    debugutil_offset = microseconds_offset + size_in_bytes(microseconds_routine);
    rom_put(offset, prime_time_stub + microseconds_routine + debugutil_routine);
}

void hook_resource_loading(uint32_t offset) {
    rom_put(offset, jump_to(ROMBaseMac + sony_offset + GET_RESOURCE_HOOK_AT));
}

void hook_put_scrap(uint32_t rom_put_scrap) {
    PutScrapPatch = 0;
    if (!rom_put_scrap) return;
    rom_put(sony_offset + PUT_SCRAP_HOOK_AT, put_scrap_hook(ROMBaseMac + rom_put_scrap));
    PutScrapPatch = ROMBaseMac + sony_offset + PUT_SCRAP_HOOK_AT;
}

// The floppy driver needs no installing: it lies where Mac OS looks for its own.
void InstallDrivers(uint32_t pb) {
    M68kRegisters r{};
    add_os_trap(trap::Microseconds, microseconds_offset, r);
    add_os_trap(trap::DebugUtil, debugutil_offset, r);
    install_block_driver(DISK, pb, r);
    if (!PrefsFindBool("nocdrom")) install_block_driver(CDROM, pb, r);
}

// Mac OS opens a serial driver when an application asks for it.
void InstallSERD() {
    M68kRegisters r{};
    for (const Driver &driver : SERIAL_DRIVERS) {
        const uint32_t image = ROMBaseMac + serd_offset + driver.at;
        r.d[0] = driver.reference_number;
        call_with_a0(trap::DriverInstallGivingHandle, r, image);
        if (const uint32_t dce = fill_control_entry(r.a[0], driver, image, r))
            mac_wput(dce + dCtlQHdr + qFlags, SERIAL_VERSION);
    }
}
