/*
 * Serves the Mac's CD-ROM driver calls on the drives held by one BlockDriver. Opening the driver
 * installs the drives, and a disc that is present is mounted: its table of contents is read and
 * the start of its HFS partition becomes the offset for later reads. The disc is announced at the
 * first accRun call or, after that, from the interrupt. Control calls are tried here first and
 * then offered to the audio code. Prime, Control and Status hold drive_lock for as long as they
 * use a drive.
 */
#include "cdrom.h"

#include <algorithm>
#include <cstdio>

#include "cdrom_drive.h"
#include "prefs.h"

namespace control {
constexpr uint16_t setPowerMode = 70;
constexpr uint16_t modifyPostEvent = 76;
constexpr uint16_t changeBlockSize = 79;
constexpr uint16_t setUserEject = 80;
constexpr uint16_t setPollFrequency = 81;
constexpr uint16_t getSpindleSpeed = 113;
constexpr uint16_t setSpindleSpeed = 114;
constexpr uint16_t getPlayMode = 126;
// These get controlErr just as unknown codes do, but are logged with a message of their own.
constexpr uint16_t unimplemented[] = {102, 110, 111, 115, 116, 122, 123, 124, 125};
}  // namespace control

namespace status {
constexpr uint16_t getPowerMode = 70;
constexpr uint16_t get2KOffset = 95;
constexpr uint16_t getDriveType = 96;
constexpr uint16_t getBlockSize = 98;
constexpr uint16_t getDeviceIdent = 120;
constexpr uint16_t getCDFeatures = 121;
}  // namespace status

namespace {

constexpr uint32_t SECTOR_SIZE = 2048;
constexpr uint32_t MASTER_DIRECTORY_BLOCK = 1024;
constexpr uint32_t DRIVE_INFO = 0x0B01;
constexpr uint8_t STEREO = 9;
constexpr uint8_t LOWEST_POWER_MODE = 3;

// Positions are not wide because Prime takes them from the 32-bit dCtlPosition.
constexpr DriverTraits TRAITS = {
    .ref_num = CDROMRefNum, .device_type = fourcc("cdrm"), .version = 0x05208000, .wide_positions = false};

BlockDriver<cdrom_drive_info> driver(CDROMRefNum);

// Audio players often name no drive at all.
cdrom_drive_info *named_or_first_drive(uint32_t pb) {
    // The fallback is the first drive with a status record, so null means that no drive has one.
    cdrom_drive_info *drive = driver.find(pb);
    return drive ? drive : driver.first();
}

OSErr eject(cdrom_drive_info &drive) {
    if (!drive.has_medium()) return noErr;
    // Undoes the lock that mount() put on the disc, before the eject is asked for.
    SysAllowRemoval(drive.fh);
    drive.eject();
    drive.offset_in_2k = -1;
    return noErr;
}

OSErr drive_control(cdrom_drive_info &drive, uint32_t pb, uint16_t code) {
    const uint16_t word = mac_wget(pb + csParam);
    switch (code) {
    case control::verify: return drive.has_medium() ? noErr : offLinErr;
    case control::format: return writErr;
    case control::eject: return eject(drive);
    case control::driveIcon:
    case control::mediaIcon: return reply_long(pb, CDROMIconAddr);
    case control::driveInfo: return reply_long(pb, DRIVE_INFO);
    case control::setPowerMode:
        // The mode is in the high byte: 0x0200 selects mode 2, and 0x0400 is refused because 4 is
        // above 3.
        if (word >> 8 > LOWEST_POWER_MODE) return paramErr;
        drive.power_mode = word >> 8;
        return noErr;
    // Read by mount(), so a change takes effect with the next disc that is mounted.
    case control::modifyPostEvent: drive.mount_without_hfs = word != 0; return noErr;
    case control::changeBlockSize:
        if (word != BLOCK_SIZE && word != SECTOR_SIZE) return paramErr;
        // From now on Prime demands lengths and positions that are multiples of this size.
        drive.block_size = word;
        return noErr;
    case control::setUserEject:
        if (!drive.has_medium()) return offLinErr;
        // A value of 1 lets the user remove the disc, and any other value locks it in.
        word == 1 ? SysAllowRemoval(drive.fh) : SysPreventRemoval(drive.fh);
        return noErr;
    case control::getSpindleSpeed: return reply_word(pb, 0x00FF);
    case control::setSpindleSpeed: return noErr;
    case control::getPlayMode: return reply_word(pb, 0);
    }
    // An empty result means that the code is not an audio call. An audio call that failed has a
    // result, and returns here.
    if (const auto result = cd_audio_control(drive, code, pb + csParam)) return *result;
    if (!std::ranges::count(control::unimplemented, code)) return unknown_control("CDROM", code);
    std::printf("FATAL: .AppleCD/Control(%d): unimplemented call\n", code);
    return controlErr;
}

OSErr drive_status(const cdrom_drive_info &drive, uint32_t pb, uint16_t code) {
    switch (code) {
    // Counts 512-byte blocks over the whole medium, whatever block size has been set.
    case status::formatList: return reply_format_list(pb, SysGetFileSize(drive.fh) / BLOCK_SIZE, 0);
    case status::driveStatus: return drive.report_status(pb);
    // Puts the mode back in the high byte, where setPowerMode takes it from.
    case status::getPowerMode: return reply_word(pb, drive.power_mode << 8);
    case status::get2KOffset: return drive.offset_in_2k > 0 ? reply_word(pb, drive.offset_in_2k) : statusErr;
    case status::getDriveType: return reply_word(pb, 3);
    case status::getBlockSize: return reply_word(pb, drive.block_size);
    case status::getDeviceIdent: return reply_long(pb, 0);
    case status::getCDFeatures: return reply_word(pb, 0x0300);
    default: return unknown_status("CDROM", code);
    }
}

}  // namespace

// Runs at each open of the driver, so settings made by earlier Control calls return to their
// defaults. They must be set before mount(), which reads mount_without_hfs.
void cdrom_drive_info::install() {
    mount_without_hfs = true;
    block_size = BLOCK_SIZE;
    offset_in_2k = -1;
    play_mode = STEREO;
    power_mode = 0;
    mac_bput(status + dsWriteProt, 0x80);
    mac_bput(status + dsSides, 1);
    if (SysIsDiskInserted(fh)) mount();
}

void cdrom_drive_info::mount() {
    SysPreventRemoval(fh);
    set_disk_in_place(DISK_INSERTED);
    read_table_of_contents(*this);
    // Must come before the test below. A disc without an HFS partition gets offset 0, and is then
    // announced only if mount_without_hfs is set.
    data_offset = find_hfs_partition(fh).offset;
    if (data_offset != 0 || mount_without_hfs) mount_pending = true;
}

void CDROMInit() {
    // Has to run before the loop, which reads the settings afresh.
    if (!PrefsFindString("cdrom")) SysAddCDROMPrefs();
    for (const std::string &path : PrefsFindStrings("cdrom")) driver.add(path, true);
}

// Each handle passes through SysAllowRemoval before it is closed, so that no disc stays locked in
// its drive.
void CDROMExit() { driver.close_all(SysAllowRemoval); }
void CDROMReset() { driver.reset(); }
bool CDROMMountVolume(file_handle *fh) { return driver.mount_volume(fh); }
void CDROMInterrupt() { driver.interrupt(); }

OSErr CDROMOpen(uint32_t /*pb*/, uint32_t dce) { return driver.open(dce); }

OSErr CDROMPrime(uint32_t pb, uint32_t dce) {
    const Request request(pb, dce);
    const std::lock_guard lock(drive_lock);
    cdrom_drive_info *drive = driver.find(pb);
    if (!drive) return nsDrvErr;
    if (!drive->has_medium()) return offLinErr;
    if (!request.is_sound(drive->block_size)) return paramErr;
    // Where the request starts within a 2048-byte sector: position 512 in a partition at byte
    // 32768 gives 33280 % 2048 = 512. It is kept for get2KOffset.
    drive->offset_in_2k = (request.position + drive->data_offset) % SECTOR_SIZE;
    if (!request.is_read) return wPrErr;

    if (drive->read(request) != noErr) {
        // Mac OS looks for an HFS volume on an audio disc too, and throws out a disc that it cannot read.
        if (request.position != MASTER_DIRECTORY_BLOCK || request.length != BLOCK_SIZE) return readErr;
        // A zeroed block holds no volume signature, so Mac OS gets a good read but finds no HFS
        // volume in it.
        mac_blkfill(request.buffer, 0, request.length);
    }
    return request.complete();
}

OSErr CDROMControl(uint32_t pb, uint32_t dce) {
    const uint16_t code = mac_wget(pb + csCode);
    switch (code) {
    case killCode: return noErr;
    // Served before the lock below, because acc_run() takes drive_lock itself.
    case control::accRun: return driver.acc_run(dce);
    case control::setPollFrequency: mac_wput(dce + dCtlDelay, mac_wget(pb + csParam)); return noErr;
    }
    const std::lock_guard lock(drive_lock);
    cdrom_drive_info *drive = named_or_first_drive(pb);
    return drive ? drive_control(*drive, pb, code) : nsDrvErr;
}

OSErr CDROMStatus(uint32_t pb, uint32_t /*dce*/) {
    const uint16_t code = mac_wget(pb + csCode);
    const std::lock_guard lock(drive_lock);
    // Uses find() without the fallback, so that a call which names no drive gets a boot drive
    // number of 0.
    if (code == status::driverGestalt) return reply_driver_gestalt(pb, driver.find(pb), TRAITS);
    const cdrom_drive_info *drive = named_or_first_drive(pb);
    return drive ? drive_status(*drive, pb, code) : nsDrvErr;
}
