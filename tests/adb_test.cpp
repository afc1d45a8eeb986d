/*
 * Drives the emulated ADB keyboard and mouse from both ends. Commands go in through the emulator's
 * opcode dispatcher, as the ROM would send them, and host events go in through the ADBKey and
 * ADBMouse functions. What reaches the Mac is read back from reply buffers, from low memory, or
 * from the packets that the listener's routines receive. Events are queued until an interrupt is
 * served, so the tests either trigger one or wait for it.
 */
#include <gmock/gmock.h>

#include <thread>

#include "emul_op.h"
#include "interrupts.h"
#include "macos_util.h"
#include "support/adb_listener.h"

namespace {

using Bytes = ADBListener::Bytes;
using Packets = ADBListener::Packets;

class ADB : public testing::Test {
protected:
    // Through the dispatcher, as the ROM's stub does it.
    Bytes command(uint8_t op, const Bytes &data = {}) {
        const uint32_t block = mac.allocate(16), buffer = block + 4;
        mac_lput(block, buffer);
        // A count of 7 is left in the buffer when there is no data, so an empty reply shows up
        // only if the count is really rewritten.
        mac_bput(buffer, data.empty() ? 7 : data.size());
        mac_blkput(buffer + 1, data.data(), data.size());
        M68kRegisters r{.d = {op}, .a = {block}};
        EmulOp(EOP_ADB_OP, &r);
        return ADBListener::counted(buffer);
    }

    // Register 3 without its random bits.
    Bytes identity(int address) {
        // The address fills the high half of the command, and 0x0F asks to read register 3:
        // address 3 gives 0x3F.
        Bytes reply = command(address << 4 | 0x0F);
        if (!reply.empty()) reply[0] &= 0xF0;
        return reply;
    }

    TestMac mac;
    ADBListener adb{mac};
};

TEST_F(ADB, DevicesAnswerMoveAndReset) {
    EXPECT_EQ(identity(2), (Bytes{0x60, 5}));
    EXPECT_EQ(identity(3), (Bytes{0x60, 1}));
    EXPECT_EQ(command(0x3D), (Bytes{'a', 'p', 'p', 'l', 0x01, 0x2C, 0x01, 0x03}));
    for (const uint8_t silent : {0x2C, 0x2D, 0x3C, 0x3E, 0x4F}) EXPECT_EQ(command(silent), Bytes{}) << +silent;

    // 0x3B writes register 3 of the device at address 3. The mouse takes handler 4, ignores 3, and
    // then moves to address 9, where it still reports 4.
    command(0x3B, {0xFF, 4});
    command(0x3B, {0xFF, 3});  // no such handler
    command(0x3B, {0x09, 0xFE});
    command(0x2B, {0xFF, 2});  // the keyboard keeps its own
    command(0x2B, {0x9A, 0x00});
    command(0x91);  // a flush is no reset
    EXPECT_EQ(identity(3), Bytes{});
    EXPECT_EQ(identity(9), (Bytes{0x60, 4}));
    EXPECT_EQ(identity(10), (Bytes{0x40, 5}));

    // The reset is sent to address 7, where no device sits, and still brings both back to their
    // first addresses and handlers.
    command(0x70);
    EXPECT_EQ(identity(3), (Bytes{0x60, 1}));
    EXPECT_EQ(identity(2), (Bytes{0x60, 5}));
}

TEST_F(ADB, RegisterTwoShowsTheHeldKeysAndTheLights) {
    // Sets the lights to binary 101. They come back in the low three bits of the second byte,
    // which is why it is 0xFD when no other bit is cleared. A held key clears its bit: key 0x37
    // turns 0xFF into 0xFE.
    command(0x2A, {0x00, 0x05});
    const std::pair<uint8_t, Bytes> cases[] = {
        {0x37, {0xFE, 0xFD}}, {0x3A, {0xFD, 0xFD}}, {0x38, {0xFB, 0xFD}}, {0x36, {0xF7, 0xFD}}, {0x39, {0xDF, 0xFD}},
        {0x75, {0xBF, 0xFD}}, {0x6B, {0xFF, 0xBD}}, {0x47, {0xFF, 0x7D}}, {0x00, {0xFF, 0xFD}},
    };
    for (const auto &[key, reply] : cases) {
        ADBKeyDown(key);
        EXPECT_EQ(command(0x2E), reply) << +key;
        ADBKeyUp(key);
    }
}

TEST_F(ADB, ABufferOutsideWritableMemoryIsLeftAlone) {
    // The first buffer starts in RAM but has room for just two of the reply's nine bytes.
    for (const uint32_t buffer : {RAMSize - 2, ROMBaseMac, TestMac::UNMAPPED}) {
        ADBOp(0x3D, buffer);
        EXPECT_EQ(mac_wget(buffer), 0);
    }
    ADBOp(0x3B, TestMac::UNMAPPED);  // zeros would move the mouse to address 0
    EXPECT_EQ(identity(3), (Bytes{0x60, 1}));
}

TEST_F(ADB, KeysWaitForMacOSAndComeAsTalkReplies) {
    // With this value in low memory the keys raise the interrupt flag, but nothing is delivered
    // until a real base address replaces it.
    mac_lput(0x0CF8, 0xFFFFFFFF);
    ADBKeyDown(0x7F);
    ADBKeyUp(0x7F);
    ADBKeyDown(0x0C);
    EXPECT_EQ(InterruptFlags, IRQSRC_ADB);
    EXPECT_EQ(adb.keys(), Bytes{});

    mac_lput(0x0CF8, adb.base);
    mac_lput(adb.base + 8, 0xDA7A);
    Packets packets;
    mac.routines[adb.KEYBOARD_ROUTINE] = [&](M68kRegisters &r) { packets.push_back(adb.counted(r.a[0])); };
    DebugUtil(3);
    EXPECT_EQ(packets, (Packets{{0x7F, 0x7F}, {0xFF, 0xFF}, {0x0C, 0xFF}}));
    const M68kRegisters r = mac.calls.back().registers;
    EXPECT_EQ(r.d[0], 0x62C);
    EXPECT_THAT(std::vector(r.a, r.a + 4), testing::ElementsAre(adb.base + 0x163, 0x5000, 0xDA7A, adb.base));
    EXPECT_EQ(mac_lget(adb.base + 0x163), 0);
}

TEST_F(ADB, NoKeyOfABurstIsLost) {
    Bytes typed;
    const auto type = [&] {
        for (int i = 0; i < 1000; ++i) {
            // The high bit marks a release. Key codes stay below 100, so they never collide with
            // it.
            typed.insert(typed.end(), {uint8_t(i % 100), uint8_t(i % 100 | 0x80)});
            ADBKeyDown(i % 100);
            ADBKeyUp(i % 100);
        }
    };
    // The first 2000 bytes pile up before this thread starts to wait, and the second 2000 arrive
    // from another thread while it does.
    type();
    std::thread typist(type);
    EXPECT_TRUE(eventually([&] { return adb.keys().size() == 4000; }));
    typist.join();
    EXPECT_EQ(adb.keys(), typed);
}

TEST_F(ADB, APositionGoesToLowMemoryAndAQuickClickKeepsItsPlace) {
    mac_bput(0x08CF, 0xFF);
    ADBMouseMoved(300, 200);
    EXPECT_EQ(adb.mouse(), Packets{});
    // The vertical position is in the high word: 200 << 16 | 300.
    EXPECT_EQ(mac_lget(0x0828), 200 << 16 | 300);
    EXPECT_EQ(mac_bget(0x08CE), 0xFF);

    std::vector<std::pair<uint32_t, Bytes>> seen;
    mac.routines[adb.MOUSE_ROUTINE] = [&](auto &r) { seen.emplace_back(mac_lget(0x082C), adb.counted(r.a[0])); };
    ADBMouseMoved(1, 2);
    ADBMouseDown(0);
    ADBMouseMoved(3, 4);
    ADBMouseUp(0);
    ADBMouseUp(1);
    ADBMouseMoved(5, 6);
    ADBInterrupt();
    // Each click is seen with the position it was made at, though all events wait for one
    // interrupt. Releasing button 1, which was never pressed, sends no packet.
    EXPECT_EQ(seen, (decltype(seen){{0x20001, {0x00, 0x80}}, {0x40003, {0x80, 0x80}}}));
    EXPECT_EQ(mac_lget(0x082C), 0x60005);
}

TEST_F(ADB, MotionTooLargeForAPacketGoesIntoTheNext) {
    // A handler 1 packet carries 7 signed bits per axis, so 130 goes out as 63 + 63 + 4 and -65 as
    // -64 - 1. The button changes in the last packet, after all the motion.
    const struct {
        uint8_t handler;
        int x, y, button;
        Packets packets;
    } cases[] = {
        {1, 0, 0, -1, {}},
        {1, 63, -64, 1, {{0xC0, 0x3F}}},
        {1, 130, -65, 0, {{0xC0, 0xBF}, {0xFF, 0xBF}, {0x00, 0x84}}},
        {4, 200, -3, -1, {{0xFD, 0xC8, 0xF9}}},
        {4, -513, 512, 2, {{0xFF, 0x80, 0xBC}, {0x81, 0xFF, 0x0F}}},
    };
    for (const auto &c : cases) {
        ADBInit();
        command(0x3B, {0, c.handler});
        ADBMouseMoved(77, 77);  // a position, which the change of mode discards
        ADBSetRelMouseMode(true);
        // The two motions must add up to a single one.
        ADBMouseMoved(c.x, 0);
        ADBMouseMoved(0, c.y);
        if (c.button >= 0) ADBMouseDown(c.button);
        adb.mouse_packets.clear();
        ADBInterrupt();
        EXPECT_EQ(adb.mouse(), c.packets) << c.x << ", " << c.y;
    }
}

}  // namespace
