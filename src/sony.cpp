/*
 * Answers the Mac's calls to its floppy driver from host files and drives. SonyInit gathers the
 * drives from the preferences, and the shared BlockDriver keeps them, with sony_drive_info
 * supplying what is particular to floppies. Prime, Status and most Control calls pass through
 * serve, which finds the drive under drive_lock, runs a helper on it and records the result in the
 * Mac's DskErr. A few Control codes are answered before any drive is looked up.
 */
#include "sony.h"

#include "block_driver.h"
#include "prefs.h"
#include "rom_patches.h"

namespace lowmem {
constexpr uint32_t SonyVars = 0x0134;
constexpr uint32_t DskErr = 0x0142;
constexpr uint32_t SectorTags = 0x02FC;
}  // namespace lowmem

namespace control {
constexpr uint16_t setTagBuffer = 8;
constexpr uint16_t trackCache = 9;
constexpr uint16_t writeWholeDisk = 0x5343;  // 'SC'
}  // namespace control

namespace status {
constexpr uint16_t mfmStatus = 10;
constexpr uint16_t duplicatorVersion = 0x4456;  // 'DV'
constexpr uint16_t sectorFormat = 0x5343;       // 'SC'
}  // namespace status

namespace {

// The floppy driver's end of the drive status record
constexpr uint32_t dsTwoSideFmt = 18, dsNewIntf = 19, dsMFMDrive = 22, dsMFMDisk = 23, dsTwoMegFmt = 24;

constexpr uint32_t SECTOR_TAGS_SIZE = 12;
// Two sides of 80 tracks with 18 sectors each. The format below holds the same numbers in hex,
// 0x12 sectors and 0x0050 tracks.
constexpr uint32_t HIGH_DENSITY_BLOCKS = 2880;
constexpr uint32_t HIGH_DENSITY_FORMAT = 0xD2120050;  // flags, 18 sectors, 80 tracks
constexpr uint32_t INTERNAL_DRIVE = 0x0004, EXTERNAL_DRIVE = 0x0104;

struct sony_drive_info : Drive {
    // Asking a floppy drive every second would keep it clicking. A disk comes through the Mount menu.
    static constexpr bool POLLED = false;

    void install() {
        tag_buffer_addr = 0;
        for (uint32_t flag : {dsSides, dsTwoSideFmt, dsNewIntf, dsMFMDrive, dsMFMDisk, dsTwoMegFmt})
            mac_bput(status + flag, 0xFF);
        // A disk that is already in the drive has to be taken up here, because the drive is not
        // polled.
        if (SysIsDiskInserted(fh)) mount();
    }

    void mount() { accept_medium(); }

    uint32_t tag_buffer_addr = 0;
};

BlockDriver<sony_drive_info> driver(SonyRefNum);

// Mac programs may read the last result from low memory, so it is stored there as well as
// returned.
OSErr with_dsk_err(OSErr result) {
    mac_wput(lowmem::DskErr, uint16_t(result));
    return result;
}

// Runs a call on the drive that it names.
OSErr serve(uint32_t pb, const auto &call) {
    // Held from the lookup to the end of the call, so that the drive stays as it was found.
    const std::lock_guard lock(drive_lock);
    sony_drive_info *drive = driver.find(pb);
    return with_dsk_err(drive ? call(*drive, pb) : nsDrvErr);
}

OSErr transfer(const sony_drive_info &drive, const Request &request) {
    if (!drive.has_medium()) return offLinErr;
    drive.set_disk_in_place(DISK_ACCESSED);
    if (!request.is_sound(BLOCK_SIZE)) return paramErr;
    // On failure the request is left without complete(), and the tags stay untouched.
    if (OSErr error = request.is_read ? drive.read(request) : drive.write(request, SysGetFileSize(drive.fh)))
        return error;
    // No tags come with the data, so those of an earlier read must not linger in low memory.
    if (request.is_read) mac_blkfill(lowmem::SectorTags, 0, SECTOR_TAGS_SIZE);
    return request.complete();
}

OSErr write_whole_disk(const sony_drive_info &drive, uint32_t address) {
    if (!drive.has_medium()) return offLinErr;
    if (drive.read_only) return wPrErr;
    // All 2880 blocks must be readable before the first byte is written. Smaller disks are not
    // provided for, and a short write counts as a failure.
    const auto image = mac_readable(address, HIGH_DENSITY_BLOCKS * BLOCK_SIZE);
    if (!image) return paramErr;
    return Sys_write(drive.fh, image->data(), 0, image->size()) == image->size() ? noErr : writErr;
}

OSErr drive_control(sony_drive_info &drive, uint32_t pb) {
    switch (const uint16_t code = mac_wget(pb + csCode)) {
    // Verifying checks only that a disk is there; nothing is read.
    case control::verify: return drive.has_medium() ? noErr : verErr;
    case control::format:
        // Write protection is tested first, so a locked drive without a disk answers wPrErr and
        // not offLinErr.
        if (drive.read_only) return wPrErr;
        if (!drive.has_medium()) return offLinErr;
        return SysFormat(drive.fh) ? noErr : writErr;
    case control::eject:
        // Ejecting from an empty drive counts as success.
        if (drive.has_medium()) drive.eject();
        return noErr;
    case control::setTagBuffer: drive.tag_buffer_addr = mac_lget(pb + csParam); return noErr;
    case control::driveIcon: return reply_long(pb, SonyDriveIconAddr);
    case control::mediaIcon: return reply_long(pb, SonyDiskIconAddr);
    case control::driveInfo: return reply_long(pb, drive.num == 1 ? INTERNAL_DRIVE : EXTERNAL_DRIVE);
    // The address of the image follows a word at the start of the parameters.
    case control::writeWholeDisk: return write_whole_disk(drive, mac_lget(pb + csParam + 2));
    default: return unknown_control("Sony", code);
    }
}

OSErr drive_status(const sony_drive_info &drive, uint32_t pb) {
    switch (const uint16_t code = mac_wget(pb + csCode)) {
    case status::formatList: return reply_format_list(pb, HIGH_DENSITY_BLOCKS, HIGH_DENSITY_FORMAT);
    case status::driveStatus: return drive.report_status(pb);
    // The long takes in the three bytes from dsMFMDrive to dsTwoMegFmt and one more, which is
    // replaced by 0xFE. With the flags as install sets them, the reply is 0xFFFFFFFE.
    case status::mfmStatus: return reply_long(pb, (mac_lget(drive.status + dsMFMDrive) & 0xFFFFFF00) | 0xFE);
    case status::duplicatorVersion: return reply_word(pb, 0x0410);
    case status::sectorFormat: return reply_byte(pb, 0x22);  // two sides, 512-byte sectors
    default: return unknown_status("Sony", code);
    }
}

}  // namespace

void SonyInit() {
    // Without any floppy preference the host adds its own, and the next line then reads those
    // back.
    if (!PrefsFindString("floppy")) SysAddFloppyPrefs();
    for (const std::string &item : PrefsFindStrings("floppy")) driver.add_item(item);
}

void SonyExit() { driver.close_all(); }
void SonyReset() { driver.reset(); }
bool SonyMountVolume(file_handle *fh) { return driver.mount_volume(fh); }
void SonyInterrupt() { driver.interrupt(); }

OSErr SonyOpen(uint32_t /*pb*/, uint32_t dce) {
    // The low byte of the request queue's flags is the driver's version.
    mac_bput(dce + dCtlQHdr + qFlags + 1, 3);

    // The driver answers to reference number -2 as well.
    const uint32_t unit_table = mac_lget(lowmem::UTableBase);
    // Reference number n belongs to unit -n - 1, at four bytes a unit: -2 is at offset 4, and
    // offset 16 is unit 4, reference number -5.
    mac_lput(unit_table + 4, mac_lget(unit_table + 16));

    // This driver has no variables in Mac memory; whoever follows the pointer shall find nothing.
    mac_lput(lowmem::SonyVars, 0xDEADBEEF);
    with_dsk_err(noErr);
    return driver.open(dce);
}

OSErr SonyPrime(uint32_t pb, uint32_t dce) {
    // serve passes on only the parameter block, so the request, which also needs dce, is built
    // first and captured.
    const Request request(pb, dce);
    return serve(pb, [&](const sony_drive_info &drive, uint32_t) { return transfer(drive, request); });
}

OSErr SonyControl(uint32_t pb, uint32_t dce) {
    switch (mac_wget(pb + csCode)) {
    // These three codes concern the driver as a whole, so they work even when the parameter block
    // names no known drive.
    case killCode: return with_dsk_err(qErr);
    case control::trackCache: return with_dsk_err(noErr);
    case control::accRun: return driver.acc_run(dce, PatchAfterStartup);
    default: return serve(pb, drive_control);
    }
}

OSErr SonyStatus(uint32_t pb, uint32_t /*dce*/) { return serve(pb, drive_status); }
