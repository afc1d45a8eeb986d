#include "slot_rom.h"

#include <gmock/gmock.h>

#include <bit>
#include <numeric>

#include "support/hex.h"
#include "support/test_mac.h"
#include "video.h"

namespace {

class SlotRom : public testing::Test {
protected:
    void install(std::initializer_list<int> depths) {
        VideoModes.clear();
        for (int bits : depths) set_video_monitor(640, 480, 640 * bits / 8, bits);
        VideoMonitor.frame_base_mac = MAC_FRAME_ADDRESS;
        ASSERT_TRUE(InstallSlotROM());
    }

    ~SlotRom() override { VideoModes.clear(); }

    static uint32_t target(uint32_t entry) { return entry + (int32_t(mac_lget(entry) << 8) >> 8); }

    // The entry that a path of IDs leads to from the directory, or 0.
    uint32_t entry(std::initializer_list<uint8_t> path) const {
        uint32_t place = format_block;
        for (uint8_t id : path) {
            for (place = target(place); mac_bget(place) != id; place += 4)
                if (mac_lget(place) == 0xFF000000) return 0;
        }
        return place;
    }

    void expect_data(std::initializer_list<uint8_t> path, const std::string &bytes) const {
        EXPECT_EQ(mac.bytes(target(entry(path)), bytes.size()), bytes) << testing::PrintToString(std::vector(path));
    }

    uint32_t size() const { return mac_lget(format_block + 4); }

    bool checksum_holds() const {
        std::string image = mac.bytes(format_block + 20 - size(), size());
        image.replace(size() - 12, 4, 4, 0);
        const auto step = [](uint32_t sum, uint8_t byte) { return std::rotl(sum, 1) + byte; };
        return std::accumulate(image.begin(), image.end(), 0u, step) == mac_lget(format_block + 8);
    }

    TestMac mac;
    const uint32_t format_block = ROMBaseMac + ROMSize - 20;
};

TEST_F(SlotRom, DescribesTheBoardAndItsFunctions) {
    using namespace std::string_literals;
    install({8});
    EXPECT_EQ(mac.bytes(format_block, 4), from_hex("00FFFFEC"));
    EXPECT_EQ(mac.bytes(format_block + 12, 8), from_hex("0101 5A932BC7 000F"));
    EXPECT_EQ(target(entry({0x01, 0x01})), format_block + 20 - size());

    expect_data({0x01, 0x01},
                from_hex("0001 0000 0000 0000") + "Vantor Slot ROM\0Orvanel\0V1.0\0\0Vantor\0\0Jan 30 2002\0"s);
    expect_data({0x01, 0x24, 0x03}, "V1.0");
    expect_data({0x80, 0x01}, from_hex("0003 0001 0001 515A") + "Display_Video_Apple_Vantor\0\0"s);
    expect_data({0x80, 0x0A}, from_hex("A0000000 00000000"));
    expect_data({0x80, 0x40, 0x80}, from_hex("00000126 2000") + "Mac HiRes Std Gamma\0"s +
                                        from_hex("0000 0000 0000 0001 0100 0008 00 05 09"));
    EXPECT_EQ(mac.bytes(target(entry({0x80, 0x40, 0x80})) + 292, 3), from_hex("FE FF 80"));
    expect_data({0xF0, 0x01}, from_hex("000A 0003 0000 0018") + "CPU_68020\0"s);
    expect_data({0xF0, 0x81}, from_hex("00000000 7FFFFFFF"));
    expect_data({0xF0, 0x82}, from_hex("F0800000 F0FFFFFF"));
    expect_data({0xF1, 0x01}, from_hex("0004 0001 0001 515A"));

    EXPECT_EQ(mac_lget(entry({0x01, 0x20})), 0x2000515A);
    EXPECT_EQ(mac_lget(entry({0x80, 0x08})), 0x0800515A);
    EXPECT_EQ(mac_lget(entry({0x80, 0x7D})), 0x7D000006);
    EXPECT_EQ(mac.bytes(entry({0xF1, 0x07}), 12), from_hex("07000002 0800515A FF000000"));
}

TEST_F(SlotRom, HoldsBothDriversWithLengthsThatCoverThem) {
    const std::string tail_and_close =
        from_hex("3228 0006 0801 0009 670C 4A40 6F02 4240 3140 0010 4E75 4A40 6F04 4240 4E75 2F38 08FC 4E75 70E8 4E75");
    install({8});
    expect_data({0x80, 0x04, 0x02},
                from_hex("00000072 4C00 0000 0000 0000 0030 0034 0038 0044 006A 1B") + ".Display_Video_Apple_Vantor" +
                    from_hex("0001 7118 4E75 70FF 600E 7119 0C68 0001 001A 6604 4E75 711A") + tail_and_close);
    expect_data({0xF1, 0x04, 0x02}, from_hex("00000086 4400 0000 0000 0000 0046 004A 004E 004A 007E 05") + ".ENET" +
                                        from_hex("0111 8000 0000 07") + "1.1.1  \x1EVantor Ethernet Network Driver" +
                                        from_hex("00 7120 4E75 70EF 600C 7121 0C68 0001 001A 6602 4E75") +
                                        tail_and_close);
}

TEST_F(SlotRom, ListsAModeForEachDepthThatTheHostOffers) {
    const auto parameters = [](const std::string &row_bytes, const std::string &pixel) {
        return from_hex("00000032 00000000" + row_bytes + "0000 0000 01E0 0280 0000 0000 00000000 00480000 00480000" +
                        pixel + "00000000 00000000");
    };
    install({8});
    const uint32_t size_with_one = size();
    expect_data({0x80, 0x80, 0x01}, parameters("0280", "0000 0008 0001 0008"));
    EXPECT_EQ(mac.bytes(entry({0x80, 0x80, 0x03}), 8), from_hex("03000001 04000000"));
    EXPECT_EQ(entry({0x80, 0x81}), 0);

    install({1, 2, 4, 8, 16, 32});
    EXPECT_EQ(size(), size_with_one + 20);
    expect_data({0x80, 0x80, 0x01}, parameters("0050", "0000 0001 0001 0001"));
    expect_data({0x80, 0x84, 0x01}, parameters("0500", "0010 0010 0003 0005"));
    expect_data({0x80, 0x85, 0x01}, parameters("0A00", "0010 0020 0003 0008"));
    EXPECT_EQ(mac_lget(entry({0x80, 0x84, 0x04})), 0x04000002);
}

TEST_F(SlotRom, GetsANewChecksumAfterAChange) {
    install({8});
    EXPECT_TRUE(checksum_holds());
    ROMBaseHost[target(entry({0x80, 0x0A})) - ROMBaseMac]++;
    EXPECT_FALSE(checksum_holds());
    ChecksumSlotROM();
    EXPECT_TRUE(checksum_holds());
}

}  // namespace
