#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/cdrom.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "platform/descriptor.h"
#include "platform/scsi_device.h"
#include "platform/volumes.h"
#include "prefs.h"
#include "support/scripted_drive.h"
#include "support/test_mac.h"
#include "sys.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

class HostDisks : public testing::Test {
protected:
    ~HostDisks() override {
        SysExit();
        setenv("PATH", search_path.c_str(), true);
    }

    // Puts an umount in the way of the real one, which notes what it is given and refuses "/busy".
    void mount(std::string_view table) {
        write_file(mac.scratch / "proc/self/mounts", table);
        const fs::path program =
            write_file(mac.scratch / "bin/umount", "#!/bin/sh\necho \"$1\" >>\"$0.log\"\n[ \"$1\" != /busy ]\n");
        fs::permissions(program, fs::perms::owner_all);
        setenv("PATH", program.parent_path().c_str(), true);
    }

    std::string unmounted() { return read_file(mac.scratch / "bin/umount.log"); }

    static void expect_in_use(const std::string &path) {
        EXPECT_EQ(output_of([&] { EXPECT_FALSE(Sys_open(path, false)); }),
                  "WARNING: '" + path + "' is in use. Vantor will not use it.\n");
    }

    TestMac mac;
    const std::string image = write_file(mac.scratch / "image", std::string(300 * 512, 'x'));
    const std::string search_path = std::getenv("PATH");
};

TEST_F(HostDisks, AShortReadCountsWholeChunks) {
    file_handle *fh = Sys_open(image, true);
    std::string buffer(200000, '\0');
    EXPECT_EQ(Sys_read(fh, buffer.data(), 0, 200000), 131072);
    EXPECT_EQ(Sys_read(fh, buffer.data(), 0, 150000), 150000);
    EXPECT_EQ(Sys_write(fh, buffer.data(), 0, 512), 0);
}

TEST_F(HostDisks, AnImageHasOneWriter) {
    const std::string link = mac.scratch / "link";
    fs::create_symlink(image, link);
    file_handle *writer = Sys_open(image, false);
    expect_in_use(link);
    EXPECT_TRUE(Sys_open(link, true));
    Sys_close(writer);

    write_file(mac.scratch / "sys/block/loop3/loop/backing_file", image + "\n");
    write_file(mac.scratch / "sys/block/loop3/ro", "0\n");
    expect_in_use(link);
    write_file(mac.scratch / "sys/block/loop3/ro", "1\n");
    EXPECT_TRUE(Sys_open(link, false));
}

TEST_F(HostDisks, APipeIsNoDisk) {
    ASSERT_EQ(mkfifo((mac.scratch / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(Sys_open(mac.scratch / "pipe", true));
}

TEST_F(HostDisks, TheMountMenuListsRemovableDrives) {
    ScriptedDrive floppy(mac.scratch, ScriptedDrive::FLOPPY, "fd0"), cd(mac.scratch, ScriptedDrive::CD, "sr0");
    ScriptedDrive fixed(mac.scratch, ScriptedDrive::FIXED_DISK, "sda");
    file_handle *first = Sys_open("/dev/sr0", true);
    for (const std::string name : {image.c_str(), "/dev/sda", "/dev/disk/floppy/raw"})
        ASSERT_TRUE(Sys_open(name, false));
    EXPECT_THAT(SysRemovableVolumes(), ElementsAre("/dev/sr0", "/dev/disk/floppy/raw"));
    Sys_close(first);
    Sys_close(nullptr);
    EXPECT_THAT(SysRemovableVolumes(), ElementsAre("/dev/disk/floppy/raw"));
}

TEST_F(HostDisks, AMountedDeviceIsUnmountedBeforeItIsWritten) {
    for (const char *node : {"sda", "sdb", "sdc"}) write_file(mac.scratch / "dev" / node, "");
    fs::create_symlink("sdb", mac.scratch / "dev/alias");
    mount("/dev/sda / ext4 rw 0 0\n/dev/sdb /media/My\\040Disk hfs rw 0 0\n/dev/sdc /busy hfs rw 0 0\n");

    EXPECT_EQ(output_of([] { EXPECT_TRUE(Sys_open("/dev/sdb", true)); }), "");
    EXPECT_EQ(output_of([] { EXPECT_TRUE(Sys_open("/dev/alias", false)); }),
              "WARNING: The volume '/media/My Disk' is mounted under BeOS. Vantor will try to unmount it.\n");
    EXPECT_THAT(output_of([] { EXPECT_FALSE(Sys_open("/dev/sdc", false)); }),
                testing::EndsWith("WARNING: The volume '/busy' could not be unmounted. Vantor will not use it.\n"));
    output_of([] { EXPECT_FALSE(Sys_open("/dev/sda", false)); });
    EXPECT_EQ(unmounted(), "/media/My Disk\n/busy\n");
}

TEST_F(HostDisks, DefaultsComeFromTheMachine) {
    mount(
        "/dev/sda /home ext4 rw 0 0\n/dev/sdb /a hfs rw,errors=remount-ro 0 0\n/dev/sdc /busy hfs rw 0 0\n"
        "/dev/sdd /b hfs ro,nosuid 0 0\n/dev/sde /hidden hfs rw 0 0\ntmpfs /hidden tmpfs rw 0 0\n");
    SysAddDiskPrefs();
    EXPECT_THAT(PrefsFindStrings("disk"), ElementsAre("/dev/sdb", "*/dev/sdd"));
    EXPECT_EQ(unmounted(), "/a\n/busy\n/b\n");

    ScriptedDrive tenth(mac.scratch, ScriptedDrive::CD, "sr10"), second(mac.scratch, ScriptedDrive::CD, "sr2");
    ScriptedDrive other(mac.scratch, ScriptedDrive::FIXED_DISK, "sram");
    PrefsReplaceBool("nocdrom", true);
    SysAddCDROMPrefs();
    EXPECT_THAT(PrefsFindStrings("cdrom"), IsEmpty());
    PrefsReplaceBool("nocdrom", false);
    SysAddCDROMPrefs();
    EXPECT_THAT(PrefsFindStrings("cdrom"), ElementsAre("/dev/sr2", "/dev/sr10"));
}

TEST_F(HostDisks, OnlyAMountPointHasAVolume) {
    const ScriptedDrive stick(mac.scratch, ScriptedDrive::REMOVABLE_DISK, "sdb");
    fs::create_directories(mac.scratch / "stick/folder");
    fs::create_symlink("stick", mac.scratch / "link");
    mount("/dev/sdb " + (mac.scratch / "stick").string() + " vfat rw 0 0\n");
    const auto volume = volume_at(mac.scratch / "link");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->device_name, "/dev/sdb");
    EXPECT_EQ(volume->file_system, "vfat");
    EXPECT_TRUE(volume->removable);
    EXPECT_FALSE(volume_at(mac.scratch / "stick/folder"));
}

// A loop device of the test's own, which goes away with its last descriptor.
TEST_F(HostDisks, ARealBlockDeviceHasOneWriter) {
    const Descriptor control(open("/dev/loop-control", O_RDWR)), backing(open(image.c_str(), O_RDWR));
    const std::string node = "/dev/loop" + std::to_string(ioctl(control.get(), LOOP_CTL_GET_FREE));
    const Descriptor loop(open(node.c_str(), O_RDWR));
    const loop_config config = {.fd = uint32_t(backing.get()), .info = {.lo_flags = LO_FLAGS_AUTOCLEAR}};
    if (ioctl(loop.get(), LOOP_CONFIGURE, &config) != 0) GTEST_SKIP() << "this user may not set up a loop device";
    fs::create_symlink(node, mac.scratch / "dev/sdb");
    fs::create_symlink(node, mac.scratch / "link");

    file_handle *fh = Sys_open("/dev/sdb", false);
    ASSERT_TRUE(fh);
    EXPECT_EQ(SysGetFileSize(fh), 300 * 512);
    EXPECT_TRUE(SysIsFixedDisk(fh) && SysIsDiskInserted(fh) && !SysIsReadOnly(fh));
    const std::string blocks(1024, 'y');
    EXPECT_EQ(Sys_write(fh, blocks.data(), 299 * 512, 1024), 0);
    EXPECT_EQ(Sys_write(fh, blocks.data(), 512, 1024), 1024);
    EXPECT_TRUE(read_file(image) == std::string(300 * 512, 'x').replace(512, 1024, blocks));

    expect_in_use(mac.scratch / "link");
    file_handle *reader = Sys_open(mac.scratch / "link", true);
    EXPECT_EQ(SysGetFileSize(reader), 300 * 512);

    // Nor is the disk open to raw SCSI commands.
    write_file(mac.scratch / "dev/sg0", "");
    fs::create_directories(mac.scratch / "sys/class/scsi_generic/sg0/device/block/sdb");
    EXPECT_EQ(std::get<OpenError>(ScsiDevice::open("/dev/sg0")), OpenError::in_use);

    // A reader does not take the medium from under a writer.
    int ejects = 0;
    const auto system_call = std::exchange(device_system_call, [&](int, unsigned long request, uintptr_t) {
        ejects += request == CDROMEJECT;
        return 0;
    });
    SysEject(reader);
    EXPECT_EQ(ejects, 0);
    SysEject(fh);
    Sys_close(fh);
    SysEject(reader);
    EXPECT_EQ(ejects, 2);
    device_system_call = system_call;
}

}  // namespace
