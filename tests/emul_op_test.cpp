/*
 * Runs single emulator opcodes on a prepared register set and checks the registers, Mac memory and
 * host state they leave behind. Each test first builds a TestMac, whose ROM version and RAM size
 * steer the answers, and then goes through execute(), or through clock_chip() for the clock and
 * parameter RAM. Interrupt tests also share the global InterruptFlags and the low-memory WarmStart
 * mark, which decides whether ticks are dropped or handled.
 */
#include "emul_op.h"

#include <gmock/gmock.h>

#include <chrono>

#include "interrupts.h"
#include "prefs.h"
#include "rom_patches.h"
#include "serial.h"
#include "support/hex.h"
#include "support/namespaces.h"
#include "support/pseudo_terminal.h"
#include "support/test_mac.h"
#include "timer.h"
#include "xpram.h"

namespace {

// Works on its own copy of the registers, so a caller can compare the result with the set it
// passed in.
M68kRegisters execute(uint16_t opcode, M68kRegisters r = {}) {
    EmulOp(opcode, &r);
    return r;
}

constexpr uint32_t READ = 0x80;
// The index must stay below 0x20, or it would reach the READ bit: 0x10 gives 0x40, but 0x20 would
// give 0x80.
constexpr uint32_t standard(uint32_t index) { return index << 2; }
// The top three bits of the index go to bits 0 to 2 and the low five to bits 10 to 14, so 0xF3
// becomes 0x4C3F and bit 7 stays free for READ.
constexpr uint32_t extended(uint32_t index) { return 0x38 | index >> 5 | (index & 0x1F) << 10; }

// Sends the command in d1 and the data in d2. The default data makes a read that leaves d2 alone
// visible, as index 0x0D does with 0x1234.
uint32_t clock_chip(uint32_t command, uint32_t data = 0x1234) {
    const M68kRegisters r = execute(EOP_CLOCK_CHIP, {.d = {9, command, data}});
    EXPECT_EQ(r.d[0], 0);
    EXPECT_EQ(r.d[1], r.d[2]);
    return r.d[2];
}

TEST(ClockChip, StoresAndAdjustsParameterRAM) {
    // An adjustment can happen on writing or on reading. At 0x8A a written 0 is stored as 5 with
    // the 32-bit ROM, while the Classic stores 0 and only reads back 5.
    const struct {
        uint16_t rom;
        uint32_t command;
        uint8_t index, written, stored;
        uint32_t read;
    } cases[] = {
        {ROM_VERSION_32, extended(0xF3), 0xF3, 0xAB, 0xAB, 0xAB},
        {ROM_VERSION_32, extended(0x08), 0x08, 0xFF, 0xFF, 0xFF},
        {ROM_VERSION_CLASSIC, extended(0x08), 0x08, 0xFF, 0xFF, 0xF8},
        {ROM_VERSION_32, extended(0x8A), 0x8A, 0x00, 0x05, 0x05},
        {ROM_VERSION_CLASSIC, extended(0x8A), 0x8A, 0x00, 0x00, 0x05},
        {ROM_VERSION_32, extended(0xE1), 0xE1, 0x00, 0x00, 0xF1},
        {ROM_VERSION_32, extended(0xE1), 0xE1, 0x01, 0x01, 0x01},
        {ROM_VERSION_32, extended(0xE3), 0xE3, 0x77, 0x77, 0x0A},
        {ROM_VERSION_32, standard(0x0B), 0x0B, 0x77, 0x77, 0x77},
        {ROM_VERSION_32, standard(0x10), 0x10, 0x77, 0x77, 0x77},
        {ROM_VERSION_32, standard(0x0D), 0x0D, 0x77, 0x00, 0x1234},
    };
    for (const auto &c : cases) {
        const TestMac mac(c.rom);
        XPRAMInit();
        clock_chip(c.command, c.written);
        EXPECT_EQ(XPRAM[c.index], c.stored) << +c.index;
        EXPECT_EQ(clock_chip(c.command | READ), c.read) << +c.index;
        // Only the low byte of d1 selects the byte, and the answer is the stored value without the
        // read adjustment: 0xE3 gives 0x77 here but 0x0A through the clock chip.
        EXPECT_EQ(execute(EOP_XPRAM_READ_D1, {.d = {0, 0xFF00u | c.index}}).d[1], c.stored);
    }
}

TEST(ClockChip, TheClockCannotBeSet) {
    const TestMac mac;
    XPRAMInit();
    for (uint32_t index = 0; index < 8; index++) EXPECT_EQ(clock_chip(standard(index), 0xAB), 0xAB) << index;
    EXPECT_EQ(xpram_snapshot(), XPRAMImage{});
}

TEST(ClockChip, TellsTheTimeAByteAtATime) {
    const TestMac mac;
    // The second may change between the four reads and the comparison, so a mismatch is tried
    // again.
    EXPECT_TRUE(eventually([] {
        uint32_t time = 0;
        // The bytes come highest first. Indices 6 and 4 stand in for 2 and 0, which shows that the
        // clock's four bytes repeat at 4 to 7.
        for (const uint32_t index : {3, 6, 1, 4}) time = time << 8 | clock_chip(standard(index) | READ);
        return time == TimerDateTime();
    }));
}

TEST(EmulOp, TheBootStackLiesInMappedRAM) {
    for (const auto &[rom, stack] : {std::pair(ROM_VERSION_32, 6 << 20), std::pair(ROM_VERSION_CLASSIC, 3 << 20)}) {
        const TestMac mac(rom, 8 << 20);
        EXPECT_EQ(execute(EOP_BOOT_STACK).a[1], stack);
    }
}

TEST(EmulOp, TheStartUpCodeIsToldTheSizeOfRAM) {
    const TestMac mac(ROM_VERSION_32, 4 << 20);
    mac_blkfill(0x3000 - 28, 0xEE, 12);
    EXPECT_EQ(execute(EOP_BOOT_GLOBALS, {.a = {0, 0, 0, 0, 0x3000}}).a[6], 4 << 20);
    // The 0xEE filling shows what is left alone: byte 2 is cleared, byte 3 only gains its lowest
    // bit, and the long at 8 is the RAM size, 4 MB.
    EXPECT_EQ(mac.bytes(0x3000 - 28, 12), from_hex("EEEE 00EF EEEE EEEE 0040 0000"));

    // What the ROM has set aside stays set aside.
    mac_lput(0x1EF4, 0x0F0000);
    mac_lput(0x1EF8, 0x100000);
    execute(EOP_MEMORY_SIZE);
    // The gap of 0x10000 between the two values survives while the upper one moves to the end of
    // RAM.
    EXPECT_EQ(mac.bytes(0x1EF4, 8), from_hex("003F 0000 0040 0000"));
}

TEST(EmulOp, DebugUtilAnswersItsSelectorsInAllOfD0) {
    const TestMac mac;
    // Selector 0x10000 has a low word of 0, so it would be answered with 3 if only that word were
    // looked at.
    for (const auto &[selector, result] : {std::pair(0u, 3), {1, 0}, {2, 0}, {4, -50}, {0x10000, -50}})
        EXPECT_EQ(execute(EOP_DEBUG_UTIL, {.d = {selector}}).d[0], uint32_t(result)) << selector;
}

TEST(EmulOp, TicksAreDroppedUntilMacOSIsUpAndNeverLostAfterwards) {
    TestMac mac;
    InterruptFlags = IRQSRC_60HZ | IRQSRC_1HZ | IRQSRC_ADB | IRQSRC_NMI;
    EXPECT_EQ(execute(EOP_INTERRUPT, {.d = {7}}).d[0], 0);
    EXPECT_EQ(InterruptFlags, 0);
    EXPECT_TRUE(mac.calls.empty());

    mac_lput(lowmem::WarmStart, fourcc("WLSC"));
    // Raises the flag again while the interrupt is being handled. Flags cleared only after this
    // routine had run would lose that tick.
    mac.routines[trap::DoVBLTask] = [](M68kRegisters &) { SetInterruptFlag(IRQSRC_60HZ); };
    InterruptFlags = IRQSRC_60HZ;
    EXPECT_EQ(execute(EOP_INTERRUPT).d[0], 1);
    EXPECT_EQ(InterruptFlags, IRQSRC_60HZ);
}

TEST(EmulOp, ATickWithMacOSUpAsksForTheRomsOwnWorkOnBothRoms) {
    for (const auto &[rom, slot_tasks_run] : {std::pair(ROM_VERSION_32, 1u), std::pair(ROM_VERSION_CLASSIC, 0u)}) {
        TestMac mac(rom);
        mac_lput(lowmem::WarmStart, fourcc("WLSC"));
        InterruptFlags = IRQSRC_60HZ;
        EXPECT_EQ(execute(EOP_INTERRUPT, {.d = {7}}).d[0], 1) << rom;
        const auto calls = mac.calls_of(trap::DoVBLTask);
        ASSERT_EQ(calls.size(), slot_tasks_run) << rom;
        for (const M68kRegisters &r : calls) EXPECT_EQ(r.d[0], 0) << "the built-in video's slot";
    }
}

TEST(EmulOp, SerialRequestsCompleteWhileMacOSStartsUp) {
    constexpr uint32_t MODEM_PORT_OUTPUT = 1;
    TestMac mac;
    PseudoTerminal line;
    PrefsReplaceString("seriala", line.path);
    mac_wput(0x01FC, 0x4C0A);  // 9600 baud, 8 data bits, 1 stop bit
    SerialInit();
    const uint32_t pb = mac.allocate(50), dce = mac.allocate(50);
    mac_lput(pb + ioBuffer, mac.place("x"));
    mac_lput(pb + ioReqCount, 1);
    ASSERT_EQ(SerialOpen(pb, dce, MODEM_PORT_OUTPUT), noErr);
    // A result of 1 means the request is still pending; its completion arrives later through the
    // serial interrupt.
    ASSERT_EQ(SerialPrime(pb, dce, MODEM_PORT_OUTPUT), 1);
    ASSERT_TRUE(eventually([] { return InterruptFlags & IRQSRC_SERIAL; }));

    // WarmStart has not been set, so ticks would be dropped here, but serial work must still be
    // queued.
    execute(EOP_INTERRUPT);
    const uint32_t task = mac_lget(lowmem::DTQueue + qHead);
    ASSERT_NE(task, 0);
    EXPECT_EQ(mac_lget(mac_lget(task + 12) + 4), dce) << "the deferred task completes our request";
    SerialExit();
}

// 2^32 microseconds are about 4295 seconds, so on a host clock that has run for less than 5000 the
// test ends without checking anything.
TEST(EmulOp, MicrosecondsHandsOverAll64BitsOfTheHostClock) {
    // Beyond 2^32 microseconds, so that the high word counts.
    if (!clock_has_run(std::chrono::seconds(5000))) return;
    const TestMac mac;
    const auto host_clock = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    };
    const uint64_t before = host_clock();
    const M68kRegisters r = execute(EOP_MICROSECONDS, {.d = {7}, .a = {7}});
    const uint64_t after = host_clock();

    EXPECT_GT(r.a[0], 0) << "the high word";
    // The clock readings before and after enclose the opcode's value, so no tolerance is needed.
    // The high word is widened first, as a 32-bit value cannot be shifted by 32.
    EXPECT_GE(uint64_t(r.a[0]) << 32 | r.d[0], before);
    EXPECT_LE(uint64_t(r.a[0]) << 32 | r.d[0], after);
}

TEST(EmulOp, AResetLeavesTheBootGlobalsInA6AndTheStackAt64K) {
    constexpr uint32_t MACHINE = 0x1000, RAM = 4 << 20;
    const TestMac mac(ROM_VERSION_32, RAM);
    UniversalInfo = MACHINE;
    M68kRegisters r{};
    // Gives each register number its own pattern, so that a swapped register shows as well as a
    // cleared one.
    for (uint32_t i = 0; i < 8; i++) r.d[i] = r.a[i] = 0x11111111 * (i + 1);

    const M68kRegisters after = execute(EOP_RESET, r);
    EXPECT_EQ(after.a[6], RAM - 28);
    EXPECT_EQ(after.a[7], 0x10000);
    EXPECT_EQ(mac.bytes(after.a[6], 16), from_hex("0000 0000 0040 0000 FFFF FFFF 0000 0000"));
    for (const int i : {3, 4, 5, 6, 7}) EXPECT_EQ(after.d[i], r.d[i]) << "d" << i;
    for (const int i : {2, 3, 4, 5}) EXPECT_EQ(after.a[i], r.a[i]) << "a" << i;
}

TEST(EmulOp, OnlyAShutDownEndsWell) {
    const struct {
        uint16_t opcode;
        Stop reason;
        const char *output;
    } cases[] = {
        {EOP_SHUTDOWN, Stop::shut_down, ""},
        {EOP_BREAKPOINT, Stop::fatal, "*** Breakpoint\nd0 00000000 d1"},
        {EOP_DEBUG_UTIL + 1, Stop::fatal, "FATAL: EMUL_OP called with bogus opcode 00007136\nd0 "},
    };
    const TestMac mac;
    for (const auto &c : cases) {
        // Stays empty if the opcode returns without throwing, and then matches none of the
        // expected reasons.
        std::optional<Stop> reason;
        const std::string output = output_of([&] {
            try {
                execute(c.opcode);
            } catch (const EmulatorQuit &quit) {
                reason = quit.reason;
            }
        });
        EXPECT_EQ(reason, c.reason);
        EXPECT_THAT(output, testing::StartsWith(c.output));
    }
}

}  // namespace
