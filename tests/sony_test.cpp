#include "support/block_driver_fixture.h"
#include "support/hex.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t DskErr = 0x142, TAGS = 0x2FC;
constexpr uint16_t FORMAT = 6, WHOLE_DISK = 0x5343;

class Floppy : public BlockDriverTest {
protected:
    Floppy() : BlockDriverTest({"floppy", SonyInit, SonyOpen, SonyPrime, SonyControl, SonyStatus}) {}

    static OSErr last_error() { return mac_wget(DskErr); }
};

TEST_F(Floppy, OpenTakesThePlaceOfTheROMsDriver) {
    const uint32_t units = mac.allocate(64);
    mac_lput(lowmem::UTableBase, units);
    mac_lput(units + 16, 0xCAFE);
    mac_wput(dce + dCtlQHdr, 0x1234);
    mac_lput(dce + dCtlPosition, 512);
    mac_wput(DskErr, 5);
    start({image(numbered_blocks(2))});
    EXPECT_EQ(mac_lget(units + 4), 0xCAFE);
    EXPECT_EQ(mac_wget(dce + dCtlQHdr), 0x1203);
    EXPECT_EQ(mac_lget(dce + dCtlPosition), 0);
    EXPECT_EQ(mac_lget(0x134), 0xDEADBEEF);
    EXPECT_EQ(last_error(), noErr);

    controls({{1, "", -1}, {ACC_RUN, ""}});
    EXPECT_EQ(last_error(), -1) << "accRun leaves DskErr alone";
    EXPECT_THAT(events(), ElementsAre(1));
}

TEST_F(Floppy, ReadsAndWritesAnImage) {
    // A floppy is one volume, whatever its first blocks look like.
    const std::string contents = partition_entry("Apple_HFS", 2, 2) + numbered_blocks(3), path = image(contents);
    start({path});
    statuses({{8, "", noErr, "0000 00 01 01 FF 00000000 0000 0001 FFFB 0000 FFFF 0000 EE"}});
    mac_blkfill(TAGS - 1, 0xEE, 14);
    EXPECT_EQ(write(1536, std::string(512, 'x')), noErr);
    EXPECT_EQ(mac_bget(TAGS), 0xEE);
    EXPECT_EQ(read(512, 1536), contents.substr(512, 1024) + std::string(512, 'x'));
    EXPECT_EQ(to_hex(mac.bytes(TAGS - 1, 14)), "EE000000000000000000000000EE");
    statuses({{8, "", noErr, "0000 00 02"}});

    EXPECT_EQ(prime(WRITE, 1536, 1024, buffer), writErr);
    EXPECT_EQ(prime(READ, 2048, 512, buffer), readErr);
    EXPECT_EQ(prime(READ, 0, 512, ROMBaseMac), paramErr);
    EXPECT_EQ(last_error(), paramErr);
    EXPECT_EQ(read_file(path), contents.substr(0, 1536) + std::string(512, 'x'));
    use_drive(2);
    EXPECT_EQ(prime(READ, 0, 512, buffer), nsDrvErr);
    EXPECT_EQ(last_error(), nsDrvErr);
}

TEST_F(Floppy, AnswersControlAndStatus) {
    SonyDriveIconAddr = 0x11;
    SonyDiskIconAddr = 0x22;
    start({image(numbered_blocks(2)), "*" + image(numbered_blocks(2), "locked")});
    controls({{5, ""},
              {FORMAT, "", writErr},
              {8, "00001000"},
              {9, ""},
              {21, "", noErr, "00000011"},
              {22, "", noErr, "00000022"},
              {23, "", noErr, "00000004"}});
    statuses({{6, "0000 00100000", paramErr},
              {6, "0001 007FFFFC", paramErr},
              {6, "0005 00100000", noErr, "0001"},
              {10, "", noErr, "FFFFFFFE"},
              {0x4456, "", noErr, "0410EE"},
              {0x5343, "", noErr, "22EE"}});
    EXPECT_EQ(to_hex(mac.bytes(buffer, 8)), "00000B40D2120050");
    EXPECT_EQ(output_of([&] {
                  controls({{99, "", controlErr}});
                  statuses({{43, "", statusErr}});
              }),
              "WARNING: Unknown SonyControl(99)\nWARNING: Unknown SonyStatus(43)\n");
    EXPECT_EQ(last_error(), statusErr);
    controls({{EJECT, ""}, {5, "", verErr}, {FORMAT, "", offLinErr}, {WHOLE_DISK, "0000 00100000", offLinErr}});

    use_drive(2);
    controls({{23, "", noErr, "00000104"}, {FORMAT, "", wPrErr}, {WHOLE_DISK, "0000 00100000", wPrErr}});
    EXPECT_EQ(prime(WRITE, 0, 512, buffer), wPrErr);
    statuses({{8, "", noErr, "0000 FF"}});
}

TEST_F(Floppy, WritesAWholeDiskOnlyWhereItFits) {
    const std::string blank(1474560, '\0'), disk = numbered_blocks(2880);
    const std::string high_density = image(blank), smaller = image(blank.substr(0, 819200), "800K");
    start({high_density, smaller});
    mac_blkput(buffer, disk.data(), disk.size());
    mac_blkfill(0x700000, 'x', 512);
    controls({{WHOLE_DISK, "0000 00700000", paramErr}});
    EXPECT_TRUE(read_file(high_density) == blank);
    controls({{WHOLE_DISK, "0000 00100000"}});
    EXPECT_TRUE(read_file(high_density) == disk);
    use_drive(2);
    controls({{WHOLE_DISK, "0000 00100000", writErr}});
    EXPECT_TRUE(read_file(smaller) == blank.substr(0, 819200));
}

TEST_F(Floppy, ADiskInTheHostsDriveIsThereFromTheStart) {
    ScriptedDrive drive(mac.scratch, ScriptedDrive::FLOPPY, "fd0");
    drive.insert(numbered_blocks(2880));
    drive.write_protected = true;
    start({});
    statuses({{8, "", noErr, "0000 FF 01"}});
}

TEST_F(Floppy, TheHostsDriveIsMountedFromTheMenu) {
    ScriptedDrive drive(mac.scratch, ScriptedDrive::FLOPPY, "fd0");
    start({});
    ASSERT_THAT(SysRemovableVolumes(), ElementsAre("/dev/disk/floppy/raw"));
    SysMountVolume("/dev/disk/floppy/raw");
    drive.insert(numbered_blocks(2880));
    controls({{ACC_RUN, ""}});
    SonyInterrupt();
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_EQ(prime(READ, 0, 512, buffer), offLinErr);

    SysMountVolume("/dev/disk/floppy/raw");
    SonyInterrupt();
    SonyInterrupt();
    EXPECT_THAT(events(), ElementsAre(1));
    EXPECT_EQ(write(2879 * 512, std::string(512, 'x')), noErr);
    EXPECT_EQ(write(2880 * 512, std::string(512, 'x')), writErr);

    controls({{FORMAT, ""}});
    std::string tracks;
    for (int n = 0; n < 80; n++) tracks += "track " + std::to_string(n) + "/0, track " + std::to_string(n) + "/1, ";
    EXPECT_EQ(drive.orders(), "layout 2880, begin, " + tracks + "end");
    drive.refused = {"track"};
    controls({{FORMAT, "", writErr}, {EJECT, ""}});
    EXPECT_EQ(drive.orders(), "layout 2880, begin, track 0/0, end, eject");

    drive.insert(numbered_blocks(2880));
    drive.write_protected = true;
    SysMountVolume("/dev/disk/floppy/raw");
    EXPECT_EQ(prime(WRITE, 0, 512, buffer), wPrErr);
}

}  // namespace
