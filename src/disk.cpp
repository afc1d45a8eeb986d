/*
 * Serves Mac OS's disk driver calls from host disks: BlockDriver keeps the drives, and
 * disk_drive_info adds what is particular to a hard disk. Installing or mounting looks for the HFS
 * volume and publishes its size in the drive's status record. Prime, Control and Status then find
 * the drive by parameter block and work on it while they hold drive_lock. DiskInit fills the list
 * of drives from the preferences.
 */
#include "disk.h"

#include <algorithm>

#include "block_driver.h"
#include "prefs.h"

namespace control {
constexpr uint16_t partitionSize = 24;
}

namespace {

constexpr uint16_t kUseWidePositioning = 0x0100;
constexpr uint32_t FIXED_DRIVE = 0x0601, REMOVABLE_DRIVE = 0x0201;
constexpr uint32_t DRIVER_VERSION = 0x01008000;

struct disk_drive_info : Drive {
    static constexpr bool POLLED = true;

    void install() {
        // Type 1 tells Mac OS that the drive's size takes two words, the ones that publish_size
        // fills.
        mac_wput(status + dsQType, 1);
        const bool fixed = SysIsFixedDisk(fh);
        if (fixed || SysIsDiskInserted(fh)) {
            set_disk_in_place(fixed ? FIXED_DISK : DISK_INSERTED);
            mac_bput(status + dsWriteProt, read_only ? 0x80 : 0);
            find_volume();
            mount_pending = true;
        }
        publish_size();
    }

    void mount() {
        accept_medium();
        find_volume();
        publish_size();
    }

    // Without an HFS partition the whole disk is the volume, as far as Mac OS can count.
    void find_volume() {
        const Partition partition = find_hfs_partition(fh);
        data_offset = partition.offset;
        // An offset of 0 stands for "no HFS partition". The host's size is then cut down to whole
        // blocks, and capped because block_count would otherwise wrap.
        block_count =
            data_offset ? partition.block_count : std::min<int64_t>(SysGetFileSize(fh) / BLOCK_SIZE, UINT32_MAX);
    }

    // The low word goes first: 0x00012345 blocks are stored as 0x2345 in dsDriveSize and 0x0001 in
    // dsDriveS1. An empty drive publishes 0 at installation.
    void publish_size() const {
        mac_wput(status + dsDriveSize, block_count & 0xFFFF);
        mac_wput(status + dsDriveS1, block_count >> 16);
    }

    bool is_fixed() const { return disk_in_place() == FIXED_DISK; }

    uint32_t block_count = 0;
};

BlockDriver<disk_drive_info> driver(DiskRefNum);

OSErr drive_control(const disk_drive_info &drive, uint32_t pb, uint16_t code) {
    switch (code) {
    // Nothing is erased. Formatting only reports whether it could be done: it needs a writable
    // drive, then a medium, as verifying does.
    case control::format:
        if (drive.read_only) return wPrErr;
        [[fallthrough]];
    case control::verify: return drive.has_medium() ? noErr : offLinErr;
    case control::eject:
        // A fixed disk cannot go, so Mac OS is told to mount it again.
        if (drive.is_fixed())
            drive.post_disk_inserted();
        else if (drive.has_medium())
            drive.eject();
        return noErr;
    case control::driveIcon:
    case control::mediaIcon: return reply_long(pb, DiskIconAddr);
    case control::driveInfo: return reply_long(pb, drive.is_fixed() ? FIXED_DRIVE : REMOVABLE_DRIVE);
    case control::partitionSize: return drive.has_medium() ? reply_long(pb, drive.block_count) : offLinErr;
    default: return unknown_control("Disk", code);
    }
}

}  // namespace

void DiskInit() {
    if (!PrefsFindString("disk")) SysAddDiskPrefs();
    for (const std::string &item : PrefsFindStrings("disk")) driver.add_item(item);
}

void DiskExit() { driver.close_all(); }
void DiskReset() { driver.reset(); }
bool DiskMountVolume(file_handle *fh) { return driver.mount_volume(fh); }
void DiskInterrupt() { driver.interrupt(); }

OSErr DiskOpen(uint32_t /*pb*/, uint32_t dce) { return driver.open(dce); }

OSErr DiskPrime(uint32_t pb, uint32_t dce) {
    Request request(pb, dce);
    if (mac_wget(pb + ioPosMode) & kUseWidePositioning)
        request.position = uint64_t{mac_lget(pb + ioWPosOffset)} << 32 | mac_lget(pb + ioWPosOffset + 4);

    const std::lock_guard lock(drive_lock);
    const disk_drive_info *drive = driver.find(pb);
    if (!drive) return nsDrvErr;
    if (!drive->has_medium()) return offLinErr;
    if (!request.is_sound(BLOCK_SIZE)) return paramErr;
    // Widened before multiplying, since the size in bytes can pass 32 bits although the block
    // count fits in them.
    const uint64_t volume_size = uint64_t{drive->block_count} * BLOCK_SIZE;
    if (OSErr error = request.is_read ? drive->read(request) : drive->write(request, volume_size)) return error;
    return request.complete();
}

OSErr DiskControl(uint32_t pb, uint32_t dce) {
    const uint16_t code = mac_wget(pb + csCode);
    // These two codes are answered before the lock is taken and before a drive is looked up, so
    // they need no valid drive in the parameter block.
    if (code == killCode) return noErr;
    if (code == control::accRun) return driver.acc_run(dce);

    const std::lock_guard lock(drive_lock);
    const disk_drive_info *drive = driver.find(pb);
    return drive ? drive_control(*drive, pb, code) : nsDrvErr;
}

OSErr DiskStatus(uint32_t pb, uint32_t /*dce*/) {
    const uint16_t code = mac_wget(pb + csCode);
    const std::lock_guard lock(drive_lock);
    const disk_drive_info *drive = driver.find(pb);
    // Answered before the check for a missing drive, because this call also works without one. The
    // type is then "disk", as for a fixed drive.
    if (code == status::driverGestalt) {
        const uint32_t type = drive && !drive->is_fixed() ? fourcc("rdsk") : fourcc("disk");
        return reply_driver_gestalt(
            pb, drive, {.ref_num = DiskRefNum, .device_type = type, .version = DRIVER_VERSION, .wide_positions = true});
    }
    if (!drive) return nsDrvErr;
    return code == status::driveStatus ? drive->report_status(pb) : unknown_status("Disk", code);
}
