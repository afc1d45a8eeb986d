/*
 * Runs the CD-ROM driver against an emulated Mac, with an image file or a scripted drive behind
 * it. The fixture passes the driver's entry points to its base class, whose helpers issue control,
 * status and prime calls and compare error codes and reply bytes in hex. Reading drive.orders() or
 * events() also empties it, so an expectation covers what happened since the last look. Calls
 * build on one another: block size, play mode and ejected discs carry over to later steps.
 */
#include "support/block_driver_fixture.h"
#include "support/hex.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class CDROM : public BlockDriverTest {
protected:
    CDROM() : BlockDriverTest({"cdrom", CDROMInit, CDROMOpen, CDROMPrime, CDROMControl, CDROMStatus}) {}
    // While the scripted drive is still there.
    ~CDROM() override { CDROMExit(); }

    // The drive holds an audio disc, of which no block can be read.
    void start_with_audio() {
        drive.insert("");
        start({});
        EXPECT_EQ(drive.orders(), "lock");
    }

    // The map entry fills block 0 and the partition starts at block 1, so byte n of the drive is
    // byte n + 512 of the image.
    const std::string hybrid = partition_entry("Apple_HFS", 1, 15) + numbered_blocks(15);
    ScriptedDrive drive{mac.scratch, ScriptedDrive::CD, "sr0"};
};

TEST_F(CDROM, ReadsAnImage) {
    const std::string path = image(hybrid);
    start({"*" + path, path});
    ASSERT_EQ(mac.calls_of(trap::AddDrive).size(), 1);
    // Call 95 tells how far past a 2048-byte boundary of the image the last read began: 1024 + 512
    // is 1536, or 0x600. It fails before the first read and after the one at 1536, which begins
    // exactly at 2048.
    statuses({{8, "", noErr, "0000 80 01 01 01 00000000 0000 0001 FFC2 0000 0000 0000"}, {95, "", statusErr}});
    EXPECT_EQ(read(1024, 1024), hybrid.substr(1536, 1024));
    statuses({{95, "", noErr, "0600"}});
    read(1536);
    statuses({{95, "", statusErr}, {6, "0001 00100000"}});
    EXPECT_EQ(to_hex(mac.bytes(buffer, 8)), "0000001000000000");

    EXPECT_EQ(prime(WRITE, 0, 512, buffer), wPrErr);
    EXPECT_EQ(prime(READ, 0, 512, ROMBaseMac), paramErr);
    EXPECT_EQ(prime(READ, 0xFFFFFE00, 512, buffer), readErr);
    controls({{79, "0400", paramErr}, {79, "0800"}});
    statuses({{98, "", noErr, "0800"}});
    EXPECT_EQ(prime(READ, 0, 512, buffer), paramErr);
    EXPECT_EQ(read(2048, 2048), hybrid.substr(2560, 2048));
    EXPECT_EQ(read_file(path), hybrid);

    controls({{100, "0001", noErr, "00000000"}, {104, "0000 00000001 0000", paramErr}, {112, "", noErr, "0000"}});
    controls({{104, "0002 00000001 0001", paramErr}, {101, "", ioErr}});
}

TEST_F(CDROM, AnAudioDiscSeemsToHoldNoVolume) {
    start_with_audio();
    // The filler proves that the zeros are really written. They stand where an HFS volume keeps
    // its header, at byte 1024; the two reads that reach beyond byte 1536 fail.
    mac_blkfill(buffer, 0xEE, 512);
    EXPECT_EQ(read(1024), std::string(512, '\0'));
    EXPECT_EQ(prime(READ, 2048, 512, buffer), readErr);
    EXPECT_EQ(prime(READ, 1024, 1024, buffer), readErr);
    EXPECT_EQ(prime(READ, 1024, 512, RAMSize - 256), paramErr);
}

TEST_F(CDROM, TheFirstDriveAnswersForAnUnknownOne) {
    controls({{5, "", nsDrvErr}, {1, ""}, {81, "0078"}});
    EXPECT_EQ(mac_wget(dce + dCtlDelay), 0x78);
    statuses({{96, "", nsDrvErr}});

    start_with_audio();
    CDROMIconAddr = 0x33;
    use_drive(9);
    EXPECT_EQ(prime(READ, 1024, 512, buffer), nsDrvErr);
    // Prime refuses drive 9, but these calls fall back on the first drive. The refused 04 of call
    // 70 leaves the earlier 03 in force, as status 70 then shows.
    controls({{5, ""},
              {6, "", writErr},
              {21, "", noErr, "00000033"},
              {23, "", noErr, "00000B01"},
              {70, "03"},
              {70, "04", paramErr},
              {113, "", noErr, "00FF"},
              {114, ""},
              {126, "", noErr, "0000"}});
    statuses({{70, "", noErr, "0300"},
              {96, "", noErr, "0003"},
              {120, "", noErr, "00000000"},
              {121, "", noErr, "0300"},
              {43, "626F6F74", noErr, "626F6F74 0000FFC2"},
              {43, "64657674", noErr, "64657674 6364726D"},
              {43, "76657273", noErr, "76657273 05208000"},
              {43, "77696465", noErr, "77696465 0000"}});
    EXPECT_EQ(output_of([&] {
                  controls({{125, "", controlErr}, {127, "", controlErr}, {100, "0004", paramErr}});
                  statuses({{99, "", statusErr}});
              }),
              "FATAL: .AppleCD/Control(125): unimplemented call\nWARNING: Unknown CDROMControl(127)\n"
              "FATAL: .AppleCD/Control(100): unimplemented TOC type\nWARNING: Unknown CDROMStatus(99)\n");
}

TEST_F(CDROM, ReportsTheTableOfContents) {
    start_with_audio();
    controls({{100, "0001", noErr, "01 12 0000 EE"},
              {100, "0002", noErr, "615974 00 EE"},
              {100, "0005", noErr, "0001 0001 0001 04 030102 EE"}});

    const struct {
        const char *parameters, *entries;
    } cases[] = {
        {"0003 00100000 0006 01", "04030102"},
        {"0003 00100000 0100 11", "023311220236122402615974"},
        {"0003 00100000 0100 13", ""},
    };
    // Entries take four bytes and are stored whole, so room for 6 bytes yields one. From BCD track
    // 11 come tracks 11 and 12 and the end of the disc, 61:59:74; from track 13 comes nothing, and
    // the filler stays.
    for (const auto &c : cases) {
        mac_blkfill(buffer, 0xEE, 32);
        controls({{100, c.parameters}});
        EXPECT_THAT(to_hex(mac.bytes(buffer, 32)), testing::StartsWith(c.entries + std::string("EE")));
    }
    controls({{100, "0003 007FFFFC 0008 01", paramErr}, {100, "0003 40800000 0008 01", paramErr}});
    EXPECT_EQ(mac_lget(RAMSize - 4), 0);
}

TEST_F(CDROM, PlaysAudio) {
    start_with_audio();
    // The steps share state and must run in this order. Block 0x1229 is frame 4649, which at 75
    // frames a second is 1:1:74. The mode byte F5 comes back as 05, its low four bits. The stop
    // set at track 3 ends the next play at 12:4:8. Block 0x119400 would be minute 256, more than a
    // byte holds, and is refused. The scan commands carry hex 22 23 24, the current position
    // 34:35:36.
    const struct {
        Call call;
        const char *orders;
    } steps[] = {
        {{107, "", noErr, "00 09 02 343536 EE"}, ""},
        {{101, "", noErr, "02 11 10 012414 343536 00 EE"}, ""},
        {{103, "0000 00001229 0000 00 F5"}, "play 1:1:74-61:59:74, pause"},
        {{107, "", noErr, "00 05"}, ""},
        {{103, "0002 00000015 0001 00 09"}, "play 61:59:74-61:59:74"},
        {{104, "0002 00000003 0001"}, ""},
        {{104, "0001 00102030 0000 00 09"}, "play 10:20:30-12:4:8"},
        {{106, "0001 00455657"}, ""},
        {{106, "0003 00000001", paramErr}, ""},
        {{104, "0002 00000010 0000 00 09"}, "play 30:10:20-45:56:57"},
        {{104, "0000 00119400 0000 00 09", paramErr}, ""},
        {{105, "00000001"}, "pause"},
        {{105, "00000000"}, "resume"},
        {{105, "00000002", paramErr}, ""},
        {{106, "0000 00000000"}, "stop"},
        {{108, "0000 00000000 0000"}, "command BA0000222324000000400000"},
        {{108, "0000 00000000 0001"}, "command BA1000222324000000400000"},
        {{108, "0007 00000000 0001", paramErr}, ""},
        {{109, "40 C0"}, ""},
        {{112, "", noErr, "40 C0 EE"}, ""},
        {{80, "0001"}, "unlock"},
        {{80, "0000"}, "lock"},
    };
    for (const auto &step : steps) {
        controls({step.call});
        EXPECT_EQ(drive.orders(), step.orders) << "step " << &step - steps;
    }
    for (const auto &[host, reply] : {std::pair{0x12, "01"}, {0x13, "03"}, {0x14, "04"}, {0x15, "05"}}) {
        drive.audio_status = host;
        controls({{107, "", noErr, reply}});
    }

    drive.refused = {"play", "pause", "stop", "position"};
    controls({{103, "0000 00000001 0001", paramErr},
              {105, "00000001", paramErr},
              {106, "0000 00000000", paramErr},
              {107, "", paramErr},
              {101, "", ioErr}});
}

TEST_F(CDROM, FollowsTheDiscsInTheDrive) {
    start_with_audio();
    controls({{ACC_RUN, ""}, {EJECT, ""}, {EJECT, ""}});
    EXPECT_THAT(events(), ElementsAre(1));
    EXPECT_EQ(drive.orders(), "unlock, eject");
    CDROMInterrupt();
    for (const uint16_t code : {5, 80, 100, 103, 104, 105, 106, 107, 108}) controls({{code, "", offLinErr}});
    // Without a disc, call 101 fails but still clears ten bytes of its reply. Call 76 with 0 stops
    // events for discs that hold no HFS volume.
    controls({{101, "", offLinErr, "00000000000000000000 EE"}, {109, "0000"}, {76, "0000"}});
    EXPECT_EQ(prime(READ, 0, 512, buffer), offLinErr);

    drive.insert(numbered_blocks(16));
    CDROMInterrupt();
    EXPECT_THAT(events(), IsEmpty()) << "only HFS discs are wanted now";
    controls({{5, ""}, {EJECT, ""}});
    drive.insert(hybrid);
    CDROMInterrupt();
    EXPECT_THAT(events(), ElementsAre(1));
    EXPECT_EQ(read(0), numbered_blocks(1));
    // The second disc was locked on insertion and is unlocked here. The destructor calls CDROMExit
    // once more, so a repeated exit has to work.
    CDROMExit();
    EXPECT_EQ(drive.orders(), "lock, unlock, eject, lock, unlock");
}

}  // namespace
