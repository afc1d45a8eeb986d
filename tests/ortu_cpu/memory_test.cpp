/*
 * Checks how Mac addresses reach host memory: where RAM, ROM and frame buffer begin and end, how
 * 24-bit addresses repeat, and how pixels are converted. A test first builds a TestCpu, which sets
 * up RAM and ROM with the frame unmapped, and then calls map_frame if it needs one. That order
 * matters, as the constructor resets the layout. Accesses then go through the mac_ functions, and
 * in one test through executed instructions as well.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "ortu_cpu/areas.h"
#include "ortu_cpu/test_cpu.h"
#include "support/scratch.h"

namespace {

constexpr uint32_t RAM_END = TestCpu::RAM_SIZE, ROM = 0x40800000, ROM_END = ROM + TestCpu::ROM_SIZE;
// The mapped area runs 0x10000 bytes beyond the frame's own size, so it ends 0x50000 behind FRAME.
constexpr uint32_t FRAME = MAC_FRAME_ADDRESS, FRAME_SIZE = 0x40000, FRAME_END = FRAME + FRAME_SIZE + 0x10000;

class Memory : public testing::Test {
protected:
    void map_frame(FrameLayout layout) {
        MacFrameBaseHost = frame.data();
        MacFrameSize = FRAME_SIZE;
        MacFrameLayout = layout;
        InitFrameBufferMapping();
    }

    std::vector<uint8_t> frame = std::vector<uint8_t>(frame_allocation_size(FRAME_SIZE));
};

TEST_F(Memory, EachAreaEndsWhereItShould) {
    const TestCpu cpu;
    map_frame(FRAME_DIRECT);
    std::memset(ROMBaseHost, 0x11, ROMSize);
    // A long across an end is split by byte. At RAM_END - 3, AA, BB and CC are stored, DD is
    // dropped, and the missing byte reads as zero. The ROM keeps its 0x11 whatever is written.
    const struct {
        uint32_t address, read_back;
    } cases[] = {
        {RAM_END - 4, 0xAABBCCDD}, {RAM_END - 3, 0xAABBCC00},   {RAM_END - 1, 0xAA000000},   {RAM_END, 0},
        {0x01000000, 0},           {ROM, 0x11111111},           {ROM_END - 2, 0x11110000},   {ROM_END, 0},
        {FRAME, 0xAABBCCDD},       {FRAME_END - 4, 0xAABBCCDD}, {FRAME_END - 1, 0xAA000000}, {FRAME_END, 0},
    };
    cpu.assemble("move.l d0,(a0); move.l (a0),d1");
    for (const auto &[address, read_back] : cases) {
        regs.d[0] = 0xAABBCCDD;
        regs.a[0] = address;
        // The two instructions are assembled once, so each case jumps back to them.
        m68k_jump(cpu.CODE);
        cpu.step();
        cpu.step();
        EXPECT_EQ(regs.d[1], read_back) << std::hex << address;
        EXPECT_EQ(mac_lget(address), read_back) << std::hex << address;
    }
}

TEST_F(Memory, TwentyFourBitsMirrorEverythingAndLeaveOutTheFrame) {
    const TestCpu cpu(0);
    std::vector<uint8_t> ram((8 << 20) + AREA_SLACK);
    RAMBaseHost = ram.data();
    RAMSize = 8 << 20;
    map_frame(FRAME_DIRECT);
    ROMBaseHost[1] = 0x5A;

    mac_lput(0xFF001000, 0x12345678);
    for (const uint32_t address : {0x00001000u, 0x01001000u, 0xA0001000u}) {
        EXPECT_EQ(mac_lget(address), 0x12345678);
        EXPECT_EQ(mac_readable(address, 4)->data(), &ram[0x1000]);
    }
    // The ROM appears at 0x400000 once the top byte is dropped; the word joins its blank first
    // byte with 0x5A.
    EXPECT_EQ(mac_wget(0x01400000), 0x005A);

    // The RAM above the ROM's address is out of reach.
    mac_lput(0x500000, 1);
    EXPECT_EQ(mac_lget(0x500000), 0);
    // One byte is RAM and the next is ROM, and a range may not span both.
    EXPECT_FALSE(mac_readable(0x3FFFFF, 2));
}

TEST_F(Memory, FrameLayoutsConvertPixels) {
    const TestCpu cpu;
    // In the 565 layout green gains a low zero bit: 0xFFFF becomes 0xFFDF, stored as DF FF, and
    // reads back as 0x7FFF because the top bit has no place there. The 888 layout reverses the
    // bytes of a long but leaves words alone. Single bytes are stored unchanged in all four.
    const struct {
        FrameLayout layout;
        std::vector<uint8_t> host;  // after the long 0xFFFF03E0, the word 0x7C01 and the byte 0x12
        uint32_t long_back;
    } cases[] = {
        {FRAME_DIRECT, {0xFF, 0xFF, 0x03, 0xE0, 0x7C, 0x01, 0x12}, 0xFFFF03E0},
        {FRAME_HOST_555, {0xFF, 0xFF, 0xE0, 0x03, 0x01, 0x7C, 0x12}, 0xFFFF03E0},
        {FRAME_HOST_565, {0xDF, 0xFF, 0xC0, 0x07, 0x01, 0xF8, 0x12}, 0x7FFF03E0},
        {FRAME_HOST_888, {0xE0, 0x03, 0xFF, 0xFF, 0x7C, 0x01, 0x12}, 0xFFFF03E0},
    };
    for (const auto &[layout, host, long_back] : cases) {
        SCOPED_TRACE(layout);
        map_frame(layout);
        mac_lput(FRAME, 0xFFFF03E0);
        mac_wput(FRAME + 4, 0x7C01);
        mac_bput(FRAME + 6, 0x12);
        EXPECT_EQ(std::vector(frame.begin(), frame.begin() + 7), host);
        EXPECT_EQ(mac_lget(FRAME), long_back);
        EXPECT_EQ(mac_wget(FRAME + 4), 0x7C01);
        EXPECT_EQ(mac_bget(FRAME + 6), 0x12);
    }
    map_frame(FRAME_UNMAPPED);
    EXPECT_EQ(mac_lget(FRAME), 0);
}

TEST_F(Memory, RangesAndBlocksStayInOneArea) {
    const TestCpu cpu;
    map_frame(FRAME_HOST_565);
    // An empty range is accepted even at an unmapped address. In the last two cases address plus
    // size wraps around to 4, so comparing that sum with an area's end would wrongly accept them.
    const struct {
        uint32_t address, size;
        bool readable, writable;
    } cases[] = {
        {RAM_END - 8, 8, true, true},   {RAM_END - 7, 8, false, false}, {ROM_END - 8, 8, true, false},
        {ROM_END - 7, 8, false, false}, {FRAME_END - 8, 8, true, true}, {FRAME_END - 7, 8, false, false},
        {0x30000000, 1, false, false},  {0x30000000, 0, true, true},    {0xFFFFFFFC, 8, false, false},
        {8, 0xFFFFFFFC, false, false},
    };
    for (const auto &[address, size, readable, writable] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << address << '+' << size);
        uint8_t buffer[8] = {};
        EXPECT_EQ(mac_readable(address, size).has_value(), readable);
        EXPECT_EQ(mac_blkget(buffer, address, size), readable);
        // 0x4000 is plain RAM, so only the tested side decides whether the copy succeeds.
        EXPECT_EQ(mac_blkcopy(0x4000, address, size), readable);
        EXPECT_EQ(mac_writable(address, size).has_value(), writable);
        EXPECT_EQ(mac_blkput(address, buffer, size), writable);
        EXPECT_EQ(mac_blkcopy(address, 0x4000, size), writable);
        EXPECT_EQ(mac_blkfill(address, 0x77, size), writable);
        EXPECT_EQ(mac_bget(address) == 0x77, writable && size != 0);
        // Ranges overlap between cases: without this, the 0x77 from RAM_END - 8 would still be
        // found at RAM_END - 7.
        mac_blkfill(address, 0, size);
    }

    mac_blkput(0x4000, "\1\2\3\4", 4);
    // Source and destination overlap by three bytes; a plain forward copy would give 0x01010101.
    mac_blkcopy(0x4001, 0x4000, 4);
    EXPECT_EQ(mac_lget(0x4001), 0x01020304);
}

TEST_F(Memory, StrayAccessesAreReportedOnlyOnRequest) {
    const TestCpu cpu;
    const auto stray = [] {
        mac_wget(0x30000000);
        mac_bput(ROM, 1);
    };
    EXPECT_EQ(output_of(stray), "");
    illegal_mem = true;
    EXPECT_EQ(output_of(stray), "Illegal wget at 30000000\nIllegal ROM bput at 40800000\n");
    // This setting is global and would outlast the test.
    illegal_mem = false;
}

}  // namespace
