/*
 * Runs the disk driver against an emulated Mac, with image files, sparse files and scripted
 * removable drives as its disks. Most tests write their images, pass the paths to start(), select
 * a drive by number and compare error codes, replies and the bytes left in the files. Drive
 * numbers follow the order of the items that could be opened, beginning at 1. Cases that need a
 * full disk, a read-only device or a killed process run apart from the test process and hand their
 * result back as a number. The last tests check that the host's mount calls and the Mac's own
 * requests do not disturb each other.
 */
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "emul_op.h"
#include "interrupts.h"
#include "platform/device.h"
#include "support/block_driver_fixture.h"
#include "support/hex.h"
#include "support/host_limits.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr uint64_t GB = 1 << 30;

class Disk : public BlockDriverTest {
protected:
    Disk() : BlockDriverTest({"disk", DiskInit, DiskOpen, DiskPrime, DiskControl, DiskStatus}) {}

    // Control call 24 leaves the size of the selected drive in the parameter block, so use_drive()
    // has to come first.
    uint32_t block_count() {
        controls({{24, ""}});
        return mac_lget(pb + csParam);
    }

    // hfsutils remembers the current volume in the home folder.
    std::string hfs(std::vector<std::string> command) {
        command.insert(command.begin(), {"env", "HOME=" + mac.scratch.root.string()});
        return run(command);
    }

    // Copies the volume of drive 1 to drive 2, and has hfsutils read the copy.
    void expect_copy_to_hold(const std::string &source, const std::string &name, const std::string &contents) {
        // The copy is as long as the whole source file but starts as zeros, so no partition map is
        // found in it and block 0 of the volume lands at byte 0. The asterisk write-protects the
        // source. The count is taken before the loop, while drive 1 is still selected.
        const std::string copy = image(std::string(fs::file_size(source), '\0'), "copy");
        start({"*" + source, copy});
        ASSERT_EQ(read(1024).substr(0, 2), "BD");
        for (uint32_t block = 0, count = block_count(); block < count; block++) {
            use_drive(1);
            ASSERT_EQ(prime(READ, block * 512, 512, buffer), noErr);
            use_drive(2);
            ASSERT_EQ(prime(WRITE, block * 512, 512, buffer), noErr);
        }
        DiskExit();

        hfs({"hmount", source});
        const std::string listing = hfs({"hls", "-l"});
        EXPECT_THAT(listing, HasSubstr(name));
        hfs({"hmount", copy});
        EXPECT_EQ(hfs({"hls", "-l"}), listing);
        hfs({"hcopy", "-r", ":" + name, mac.scratch / "out"});
        EXPECT_TRUE(read_file(mac.scratch / "out") == contents);
    }

    // Runs `work` in a child process, and returns its wait status.
    static int in_child(const std::function<int()> &work) {
        // The child leaves through _exit, which skips destructors and exit handlers, so it cannot
        // clean up things that the parent still uses. The result is the raw wait status: the
        // signal number for a killed child, or the exit code shifted left by eight bits.
        const pid_t child = fork();
        if (child == 0) _exit(work());
        int status = -1;
        waitpid(child, &status, 0);
        return status;
    }
};

TEST_F(Disk, FindsTheVolume) {
    const std::string blocks = numbered_blocks(200), map = partition_entry("Apple_partition_map", 1, 63);
    const std::string hfs = partition_entry("Apple_HFS", 96, 50);
    const auto with = [&](int block, const std::string &entries) {
        return std::string(blocks).replace(block * 512, entries.size(), entries);
    };
    // A header is what exceeds whole blocks: "abc" leaves a remainder of 3. The 84-byte case
    // differs, as its file of 419284 bytes leaves 468; the 84 must be recognised all the same, and
    // the remaining 419200 bytes make 818.75 blocks, cut to 818. With two HFS partitions the first
    // wins, a type must match to its end, and the search for a map entry takes in block 63 but not
    // block 64.
    const struct {
        const char *name;
        std::string contents, first_block;
        uint32_t count;
    } cases[] = {
        {"plain image", blocks, "0.", 200},
        {"header", "abc" + blocks, "0.", 200},
        {"84-byte header", std::string(84, 'h') + numbered_blocks(818) + std::string(384, 't'), "0.", 818},
        {"first of two", with(1, map + hfs + partition_entry("Apple_HFS", 150, 9)), "96.", 50},
        {"map behind a header", "abc" + with(1, map + hfs), "96.", 50},
        {"longer type", with(1, partition_entry("Apple_HFSX", 96, 50)), "0.", 200},
        {"block 63", with(63, hfs), "96.", 50},
        {"block 64", with(64, hfs), "0.", 200},
    };
    // Neither a missing path nor a folder becomes a drive or uses up a number, so the first case
    // is still drive 1.
    std::vector<std::string> items = {"/no/such/image", mac.scratch.root};
    for (const auto &c : cases) items.push_back(image(c.contents, c.name));
    start(items);
    for (const auto &c : cases) {
        use_drive(&c - cases + 1);
        EXPECT_EQ(block_count(), c.count) << c.name;
        EXPECT_THAT(read(0), testing::StartsWith(c.first_block)) << c.name;
    }
}

TEST_F(Disk, AnswersControlAndStatus) {
    const std::string path = image("");
    fs::resize_file(path, 0x12345 * 512);
    DiskIconAddr = 0x40801234;
    start({"*" + path});
    controls({{1, ""},
              {5, ""},
              {6, "", wPrErr},
              {21, "", noErr, "40801234"},
              {22, "", noErr, "40801234"},
              {23, "", noErr, "00000601"}});
    // The size 0x12345 is reported low word first: 2345, then 0001.
    statuses({{8, "", noErr, "0000 80 08 01 00 00000000 0001 0001 FFC1 0000 2345 0001 EE"}});
    EXPECT_EQ(output_of([&] {
                  controls({{99, "", controlErr}});
                  statuses({{6, "", statusErr}});
              }),
              "WARNING: Unknown DiskControl(99)\nWARNING: Unknown DiskStatus(6)\n");

    // An EE at the end of a reply is the byte after the answer, which the driver must leave as it
    // was.
    const std::pair<std::string, std::string> gestalt[] = {
        {"boot", "0001FFC1"}, {"devt", to_hex("disk")}, {"ejec", "00030003"}, {"flus", "0000EE"},
        {"intf", "76616E74"}, {"purg", "00000000"},     {"vmop", "00000000"}, {"sync", "01000000"},
        {"vers", "01008000"}, {"wide", "0100EE"}};
    for (const auto &[selector, reply] : gestalt)
        statuses({{43, to_hex(selector).c_str(), noErr, (to_hex(selector) + reply).c_str()}});

    // Status call 43 describes the driver, so it answers "boot" even for a drive that does not
    // exist.
    use_drive(2);
    controls({{5, "", nsDrvErr}});
    statuses({{8, "", nsDrvErr}, {43, "626F6F74", noErr, "626F6F74 0000FFC1"}, {43, "3F3F3F3F", statusErr}});
}

TEST_F(Disk, RefusedRequestsMoveNothing) {
    const std::string contents = partition_entry("Apple_HFS", 4, 8) + numbered_blocks(20);
    const std::string partitioned = image(contents), plain = image(numbered_blocks(8), "plain");
    // A partition that claims more than the file holds.
    const std::string cut_short = image(contents.substr(0, 10 * 512), "cut short");
    start({partitioned, plain, "*" + image(contents, "locked"), cut_short});
    // Drive 1 is a partition of 8 blocks inside a longer file, so block 8 exists in the file but
    // must not be reached. Drive 4 claims 8 blocks from block 4 of a 10-block file: its block 5 is
    // there, block 6 is not, and a write across both must not store the first or lengthen the
    // file. The largest positions aim at overflow: 0xFFFFFE00 + 512 is 0 in 32 bits, and -512 +
    // 1024 is 512 in 64 bits, which would look valid.
    const struct {
        int drive;
        uint16_t trap;
        uint64_t position;
        uint32_t length, address;
        OSErr result;
    } cases[] = {
        {5, READ, 0, 512, buffer, nsDrvErr},
        {1, READ, 0, 1000, buffer, paramErr},
        {1, WRITE, 100, 512, buffer, paramErr},
        {1, READ, 0, 1024, RAMSize - 512, paramErr},
        {1, WRITE, 0, 1024, RAMSize - 512, paramErr},
        {1, READ, 0, 512, ROMBaseMac, paramErr},
        {1, WRITE, 0, 512, TestMac::UNMAPPED, paramErr},
        {1, READ, 0, 0xFFFFFE00, buffer, paramErr},
        {1, WRITE, 7 * 512, 1024, buffer, writErr},
        {2, WRITE, 8 * 512, 512, buffer, writErr},
        {4, WRITE, 5 * 512, 1024, buffer, writErr},
        {2, READ, 8 * 512, 512, buffer, readErr},
        {1, WRITE, 0xFFFFFE00, 512, buffer, writErr},
        {1, READ, 0xFFFFFE00, 512, buffer, readErr},
        {1, WRITE, uint64_t(-512), 1024, buffer, writErr},
        {1, READ, uint64_t(-512), 512, buffer, readErr},
        {1, READ, INT64_MAX - 511, 512, buffer, readErr},
        {3, WRITE, 0, 512, buffer, wPrErr},
    };
    for (const auto &c : cases) {
        use_drive(c.drive);
        EXPECT_EQ(prime(c.trap, c.position, c.length, c.address), c.result) << "case " << &c - cases;
    }
    EXPECT_EQ(mac_lget(buffer) | mac_lget(RAMSize - 512) | mac_lget(ROMBaseMac), 0);
    EXPECT_TRUE(read_file(partitioned) == contents && read_file(mac.scratch / "locked") == contents);
    EXPECT_TRUE(read_file(plain) == numbered_blocks(8) && read_file(cut_short) == contents.substr(0, 10 * 512));

    // ROM is refused as the target of a read but is a valid source for a write. Block 7 of the
    // partition is block 4 + 7 = 11 of the file.
    use_drive(1);
    EXPECT_EQ(prime(WRITE, 7 * 512, 512, ROMBaseMac), noErr);
    EXPECT_TRUE(read_file(partitioned) == std::string(contents).replace(11 * 512, 512, 512, '\0'));
}

TEST_F(Disk, ReachesBeyondFourGigabytes) {
    // The partition starts at 5 GB and the sparse file ends with it at 11 GB. The positions lie
    // beyond 2^31 and 2^32, where a 32-bit offset would turn 4 GB + 512 into 512. The letters "d"
    // and "e" tell the two writes apart.
    const std::string path = image(partition_entry("Apple_HFS", 5 * GB / 512, 6 * GB / 512));
    fs::resize_file(path, 11 * GB);
    start({path});
    for (const uint64_t position : {3 * GB, 4 * GB + 512}) {
        const std::string block(512, char('a' + position / GB));
        ASSERT_EQ(write(position, block), noErr);
        std::string stored(512, '\0');
        std::ifstream(path).seekg(5 * GB + position).read(stored.data(), 512);
        EXPECT_EQ(stored, block);
        mac_blkfill(buffer, 0, 512);
        EXPECT_EQ(read(position), block);
    }
}

TEST_F(Disk, ABlockCountDoesNotWrap) {
    const std::string path = image("");
    std::error_code error;
    fs::resize_file(path, 2049 * GB, error);
    if (error) GTEST_SKIP() << "this file system holds no such file";
    start({path});
    // 2049 GB are 2^32 + 2^21 blocks. A wrapped count would be 2097152; the driver gives the
    // largest 32-bit number instead.
    EXPECT_EQ(block_count(), UINT32_MAX);
}

TEST_F(Disk, AFinishedWriteSurvivesAKill) {
    const std::string path = image(numbered_blocks(4)), block(512, 'x');
    start({path});
    // SIGKILL leaves no chance to flush or close, so the block must have reached the file when
    // prime returned. A failed write makes the child exit with 0, which does not match.
    EXPECT_EQ(in_child([&] { return write(512, block) == noErr ? raise(SIGKILL) : 0; }), SIGKILL);
    EXPECT_EQ(read_file(path).substr(512, 512), block);
}

TEST_F(Disk, AFullHostDiskIsAWriteError) {
    const fs::path small = mac.scratch / "small";
    // The sparse file claims 1 MB, so both writes lie within the disk and what refuses the second
    // is lack of room. Error codes are negative, so the sign is dropped for the way back and
    // restored in the expectation; the 1 for a failed first write becomes -1, which is not
    // writErr.
    const auto status = on_small_disk(small, [&] {
        fs::resize_file(image("", "small/sparse"), 1 << 20);
        start({small / "sparse"});
        return prime(WRITE, 0, 32768, buffer) == noErr ? -prime(WRITE, 32768, 65536, buffer) : 1;
    });
    if (!status) GTEST_SKIP() << "this user may not make a mount namespace";
    EXPECT_EQ(-*status, writErr);
}

// A read-only file system refuses the open just as a drive with a write-protected medium does.
TEST_F(Disk, AWriteProtectedDeviceIsALockedDisk) {
    const fs::path devices = mac.scratch / "dev";
    const auto status = on_small_disk(devices, [&] {
        ScriptedDrive removable(mac.scratch, ScriptedDrive::REMOVABLE_DISK, "sdb");
        removable.insert(numbered_blocks(9));
        // The medium has to be inserted while the folder can still be written. The results 1 and 2
        // mark a failed remount and a failed read, and neither turns into wPrErr.
        if (mount(nullptr, devices.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 1;
        start({"/dev/sdb"});
        return prime(READ, 0, 512, buffer) == noErr ? -prime(WRITE, 0, 512, buffer) : 2;
    });
    if (!status) GTEST_SKIP() << "this user may not make a mount namespace";
    EXPECT_EQ(-*status, wPrErr);
}

TEST_F(Disk, CopiesAVolumeMadeByHfsutils) {
    // The text is 300 * 512 + 3 bytes long, so the comparison also catches a file length rounded
    // to whole blocks.
    const std::string source = image(std::string(2 << 20, '\0')), text = numbered_blocks(300) + "end";
    hfs({"hformat", "-l", "Source", source});
    hfs({"hcopy", "-r", image(text, "text"), ":Letter"});
    expect_copy_to_hold(source, "Letter", text);
}

TEST_F(Disk, CopiesAPartitionMadeByGenisoimage) {
    const std::string source = mac.scratch / "hybrid.iso", text = numbered_blocks(300) + "end";
    image(text, "tree/Letter");
    run({"genisoimage", "-quiet", "-hfs", "-part", "-o", source, mac.scratch / "tree"});
    // "PM" marks a partition map entry. Without it the driver would treat the file as a plain
    // image, and the copy would not test the search for the partition.
    ASSERT_EQ(read_file(source).substr(512, 2), "PM");
    expect_copy_to_hold(source, "Letter", text);
}

TEST_F(Disk, AnnouncesEachInsertionOnce) {
    ScriptedDrive removable(mac.scratch, ScriptedDrive::REMOVABLE_DISK, "sdb");
    start({image(numbered_blocks(4)), "/dev/sdb"});
    DiskInterrupt();
    EXPECT_THAT(events(), IsEmpty());
    mac_wput(dce + dCtlFlags, DiskDriverFlags);
    controls({{ACC_RUN, ""}, {ACC_RUN, ""}});
    EXPECT_THAT(events(), ElementsAre(1));
    EXPECT_EQ(mac_wget(dce + dCtlFlags), 0x4F04);
    controls({{EJECT, ""}, {5, ""}});
    EXPECT_THAT(events(), ElementsAre(1)) << "a fixed disk comes back";

    use_drive(2);
    controls({{5, "", offLinErr}, {6, "", offLinErr}, {24, "", offLinErr}, {EJECT, ""}, {23, "", noErr, "00000201"}});
    EXPECT_EQ(prime(READ, 0, 512, buffer), offLinErr);

    removable.insert(numbered_blocks(9));
    removable.write_protected = true;
    // Mac OS keeps "WLSC" here once it has started. The flag and the EmulOp below let two
    // one-second interrupts pass, and the new medium must cause a single event.
    mac_lput(lowmem::WarmStart, fourcc("WLSC"));
    for (int second = 0; second < 2; second++) {
        M68kRegisters r{};
        SetInterruptFlag(IRQSRC_1HZ);
        EmulOp(EOP_INTERRUPT, &r);
    }
    EXPECT_THAT(events(), ElementsAre(2));
    statuses({{8, "", noErr, "0000 FF 01 01 00 00000000 0001 0002 FFC1 0000 0009 0000"},
              {43, "64657674", noErr, "64657674 7264736B"}});
    EXPECT_EQ(prime(WRITE, 0, 512, buffer), wPrErr);
    controls({{EJECT, ""}, {5, "", offLinErr}});
    // The EJECT sent while the drive was empty succeeded without an order, so one unlock and one
    // eject remain.
    EXPECT_EQ(removable.orders(), "unlock, eject");
}

TEST_F(Disk, APartitionDoesNotEjectItsNeighbours) {
    ScriptedDrive removable(mac.scratch, ScriptedDrive::REMOVABLE_DISK, "sdb1");
    removable.insert(numbered_blocks(9));
    // Linux has this sysfs file for partitions but not for whole disks. It must exist before
    // start() opens the device. EJECT still succeeds, but the drive receives no order.
    write_file(mac.scratch / "sys/dev/block/0:0/partition", "1\n");
    start({"/dev/sdb1"});
    controls({{EJECT, ""}});
    EXPECT_EQ(removable.orders(), "");
}

TEST_F(Disk, ADriveThatMacOSDoesNotKnowIsLeftAlone) {
    ScriptedDrive removable(mac.scratch, ScriptedDrive::REMOVABLE_DISK, "sdb");
    removable.insert(numbered_blocks(9));
    // Memory below the buffer must stay as it is when the host mounts the volume and the interrupt
    // runs. A drive without a record could be written to as if the record were at address 0; the
    // 0x11 bytes make such a store visible even if it writes zeros.
    const auto expect_no_drive = [&](int number) {
        mac_blkfill(0, 0x11, 32);
        const std::string memory = mac.bytes(0, buffer);
        SysMountVolume("/dev/sdb");
        DiskInterrupt();
        EXPECT_TRUE(mac.bytes(0, buffer) == memory);
        use_drive(number);
        EXPECT_EQ(prime(WRITE, 0, 512, buffer), nsDrvErr);
        EXPECT_THAT(events(), IsEmpty());
    };
    PrefsAddString("disk", "/dev/sdb");
    DiskInit();
    expect_no_drive(0);

    DiskOpen(pb, dce);
    use_drive(1);
    controls({{ACC_RUN, ""}, {EJECT, ""}});
    events();
    removable.insert(numbered_blocks(9));
    // After a reset the records of the earlier session are void, so the medium just inserted must
    // not be announced through them.
    M68kRegisters r{};
    EmulOp(EOP_RESET, &r);
    expect_no_drive(1);

    // The allocation fails with a null pointer, and DiskOpen must then add no drive.
    mac.routines[trap::NewPtrSysClear] = [](M68kRegisters &r) { r.a[0] = 0; };
    mac_lput(lowmem::DrvQHdr + qHead, 0);
    DiskOpen(pb, dce);
    EXPECT_THAT(mac.calls_of(trap::AddDrive), IsEmpty());
    expect_no_drive(1);
}

TEST_F(Disk, TheMountMenuWorksBesideTheMac) {
    ScriptedDrive removable(mac.scratch, ScriptedDrive::REMOVABLE_DISK, "sdb");
    removable.insert(partition_entry("Apple_HFS", 1, 8) + numbered_blocks(8));
    // A trap may take an interrupt that waits for the window's thread.
    mac.routines[trap::PostEvent] = [](M68kRegisters &) { std::thread(SysRemovableVolumes).join(); };
    start({"/dev/sdb"});
    controls({{ACC_RUN, ""}});

    // Both the mount and the write ask the drive, and no other thread can get at the records meanwhile.
    device_system_call = [drive = device_system_call](int fd, unsigned long request, uintptr_t argument) {
        // The attempt needs a thread of its own, because a try_lock by the thread that holds the
        // mutex would prove nothing. Should it succeed, the temporary lets go of the lock at once.
        std::thread([] { EXPECT_FALSE(std::unique_lock(drive_lock, std::try_to_lock)); }).join();
        return drive(fd, request, argument);
    };
    std::atomic<bool> done = false;
    // While this thread mounts twenty times, the loop below reads, writes and takes interrupts. It
    // may finish before the loop starts, so the disk is used once more after the join.
    std::thread window([&] {
        for (int i = 0; i < 20; i++) SysMountVolume("/dev/sdb");
        done = true;
    });
    const std::string blocks = numbered_blocks(8);
    const auto use_the_disk = [&] {
        EXPECT_EQ(write(0, blocks), noErr);
        EXPECT_TRUE(read(0, 4096) == blocks);
        DiskInterrupt();
    };
    while (!done) use_the_disk();
    window.join();
    // Each alone, so that neither passes on the other's lock.
    SysMountVolume("/dev/sdb");
    use_the_disk();
}

}  // namespace
