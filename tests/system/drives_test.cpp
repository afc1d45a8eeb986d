/*
 * Gives the test ROM floppy, disk and CD images of known content and compares the writable ones
 * afterwards, byte for byte. The ROM's check copies two blocks reversed, so a match proves both
 * reading and writing at the right place. A second instance shows that an image in use is refused
 * until its holder is gone.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>

#include "macos_defs.h"
#include "support/noise.h"
#include "system/test_rom.h"

namespace {

// What a drive's check leaves: blocks 2 and 3 back to front in blocks 4 and 5.
std::string after_the_check(std::string volume) {
    // Blocks have 512 bytes, so byte 1024 lands at 3071 and byte 2047 at 2048. The volume needs at
    // least 3072 bytes.
    std::reverse_copy(&volume[1024], &volume[2048], &volume[2048]);
    return volume;
}

TEST(Drives, TheRomReadsAndWritesImages) {
    const std::string volume = noise(1474560), header(84, 'h');
    TestRom mac({"floppy", "hard_disk", "scsi"});
    mac.set("floppy", write_file(mac.scratch / "floppy", volume));
    // The disk has 84 bytes in front of its volume, which must be skipped and stay as they are.
    mac.set("disk", write_file(mac.scratch / "disk", header + volume));
    ASSERT_TRUE(mac.passes());
    // 1474560 bytes make 2880 blocks of 512.
    EXPECT_EQ(mac.report(1), 2880);
    EXPECT_TRUE(read_file(mac.scratch / "floppy") == after_the_check(volume));
    EXPECT_TRUE(read_file(mac.scratch / "disk") == header + after_the_check(volume));
}

TEST(Drives, TheRomFindsTheVolumeOnAHybridCD) {
    TestRom mac({"cd_rom"});
    const std::string image = mac.scratch / "hybrid.iso";
    write_file(mac.scratch / "tree/Read Me", "Hello");
    run({"genisoimage", "-quiet", "-hfs", "-part", "-o", image, mac.scratch / "tree"});
    mac.set("cdrom", image);
    ASSERT_TRUE(mac.passes());
    EXPECT_EQ(mac.report(0) >> 16, fourcc("BD..") >> 16) << "the signature of the master directory block";
}

TEST(Drives, ASecondVantorKeepsOffAnImageInUse) {
    TestRom first({"hard_disk"}), second({"hard_disk"});
    const std::string volume = noise(65536), image = write_file(first.scratch / "disk", volume);
    first.set("disk", image);
    first.stay_up = true;
    Process &running = first.start();
    // Once the blocks have changed, the first one surely has the image open.
    ASSERT_TRUE(eventually([&] { return read_file(image) == after_the_check(volume); }));

    second.set("disk", image);
    ASSERT_TRUE(second.shuts_down());
    EXPECT_EQ(second.result("hard_disk"), "skipped");
    EXPECT_THAT(second.output(), testing::HasSubstr("WARNING: '" + image + "' is in use."));

    // The lock goes with its holder, however that ends.
    running.kill(SIGKILL);
    running.wait();
    EXPECT_TRUE(second.passes());
}

}  // namespace
