/*
 * Runs emulator code against real Mac memory without a processor. The constructor points the
 * global machine description at buffers of its own and enters itself in the_mac; from then on each
 * 68k call is recorded in calls and handed to the matching entry in routines, which may change the
 * registers. A test fills routines first, runs the module, then looks at calls.
 */
#include "support/test_mac.h"

#include <gtest/gtest.h>

#include <utility>

#include "interrupts.h"
#include "prefs.h"

namespace {

// Execute68k and Execute68kTrap use this unchecked, so they need a live TestMac. A second one
// would take over the calls of the first.
TestMac *the_mac;

void call(uint32_t target, M68kRegisters *r) {
    // Recorded before the routine runs, so the copy holds the registers as the caller passed them.
    the_mac->calls.push_back({target, *r});
    if (const auto routine = the_mac->routines.find(target); routine != the_mac->routines.end()) routine->second(*r);
}

}  // namespace

void Execute68k(uint32_t address, M68kRegisters *r) { call(address, r); }

void Execute68kTrap(uint16_t trap, M68kRegisters *r) { call(trap, r); }

void TriggerInterrupt() {
    if (the_mac && the_mac->on_interrupt) the_mac->on_interrupt();
}

void QuitEmulator(Stop reason) { throw EmulatorQuit{reason}; }

TestMac::TestMac(uint16_t rom_version, uint32_t ram_size) : ram(ram_size + AREA_SLACK), rom((1 << 20) + AREA_SLACK) {
    const bool classic = rom_version == ROM_VERSION_CLASSIC;
    ROMVersion = rom_version;
    CPUType = classic ? 0 : 3;
    FPUType = 0;
    TwentyFourBitAddressing = classic;

    RAMBaseHost = ram.data();
    RAMBaseMac = 0;
    RAMSize = ram_size;
    ROMBaseHost = rom.data();
    ROMBaseMac = classic ? 0x400000 : 0x40800000;
    ROMSize = 1 << 20;
    MacFrameLayout = FRAME_UNMAPPED;
    memory_init();

    InterruptFlags = 0;
    PrefsExit();
    PrefsAddBool("nogui", true);
    routines[trap::NewPtrSysClear] = [this](M68kRegisters &r) {
        r.a[0] = allocate(r.d[0]);
        r.d[0] = r.a[0] ? noErr : memFullErr;
    };
    the_mac = this;
}

TestMac::~TestMac() {
    the_mac = nullptr;
    PrefsExit();
}

uint32_t TestMac::allocate(uint32_t size) {
    if (!mac_blkfill(heap, 0, size)) return 0;
    constexpr uint32_t alignment = 16;
    // Rounds up past the end: a block of 1 byte moves heap by 16, one of 16 bytes by 32, and an
    // empty one still gets an address of its own.
    return std::exchange(heap, (heap + size + alignment) & -alignment);
}

uint32_t TestMac::place(std::string_view bytes) {
    const uint32_t address = allocate(bytes.size());
    EXPECT_TRUE(address && mac_blkput(address, bytes.data(), bytes.size()));
    return address;
}

std::string TestMac::bytes(uint32_t address, uint32_t size) {
    std::string bytes(size, '\0');
    EXPECT_TRUE(mac_blkget(bytes.data(), address, size));
    return bytes;
}

std::vector<M68kRegisters> TestMac::calls_of(uint32_t target) const {
    std::vector<M68kRegisters> found;
    for (const Call &call : calls) {
        if (call.target == target) found.push_back(call.registers);
    }
    return found;
}
