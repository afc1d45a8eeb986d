/*
 * Does the work that is the same for every kind of drive. A Prime call is first decoded into a
 * Request, then tested with is_sound(), then carried out by Drive::read or Drive::write, and
 * complete() at last reports the bytes moved and advances the position. Status and driver gestalt
 * answers are written over the caller's own parameters at csParam. The drives are guarded by
 * drive_lock, which is given up around the calls that allocate Mac memory, queue a drive or post
 * an event.
 */
#include "block_driver.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "big_endian.h"
#include "cdrom.h"
#include "disk.h"
#include "macos_util.h"
#include "sony.h"

namespace {

constexpr uint8_t aRdCmd = 2;

constexpr uint32_t STATUS_RECORD_SIZE = 30;
constexpr uint32_t STATUS_REPLY_SIZE = 22;

// Partition map entry
constexpr size_t pmSig = 0, pmPyPartStart = 8, pmPartBlkCnt = 12, pmParType = 48;
constexpr char HFS_TYPE[] = "Apple_HFS";
constexpr int MAP_BLOCKS = 64;

// 68k code may call a driver, or wait for the window's thread, so it never runs under drive_lock.
class Unlocked {
public:
    Unlocked() { drive_lock.unlock(); }
    Unlocked(const Unlocked &) = delete;
    ~Unlocked() { drive_lock.lock(); }
};

uint32_t new_status_record() {
    const Unlocked unlocked;
    // The pointer is fetched before the destructor takes the lock again. The caller treats 0 as
    // failure.
    return NewPtrSysClear(STATUS_RECORD_SIZE);
}

}  // namespace

// The || stops at the first driver that answers true, so the CD-ROM driver is asked only when the
// other two have declined the handle.
bool MountVolume(file_handle *fh) { return SonyMountVolume(fh) || DiskMountVolume(fh) || CDROMMountVolume(fh); }

// The low byte of the trap word tells the direction: 0xA002 gives 2, a read, and 0xA003 gives 3,
// which counts as a write.
Request::Request(uint32_t pb, uint32_t dce)
    : pb(pb),
      dce(dce),
      is_read(uint8_t(mac_wget(pb + ioTrap)) == aRdCmd),
      buffer(mac_lget(pb + ioBuffer)),
      length(mac_lget(pb + ioReqCount)),
      position(mac_lget(dce + dCtlPosition)) {
    // Cleared at once, so that a call which fails before complete() reports no bytes moved.
    mac_lput(pb + ioActCount, 0);
}

// With 512-byte blocks, 1024 bytes at position 512 pass the first test and position 700 fails. A
// read stores into Mac memory and so needs a writable buffer. Drive::read and Drive::write use the
// buffer lookup without testing it, so this must have returned true first.
bool Request::is_sound(uint32_t block_size) const {
    if (length % block_size || position % block_size) return false;
    return is_read ? mac_writable(buffer, length).has_value() : mac_readable(buffer, length).has_value();
}

// Call this after the whole transfer has succeeded, since it reports the full length.
OSErr Request::complete() const {
    mac_lput(pb + ioActCount, length);
    mac_lput(dce + dCtlPosition, mac_lget(dce + dCtlPosition) + length);
    return noErr;
}

Partition find_hfs_partition(file_handle *fh) {
    std::array<uint8_t, BLOCK_SIZE> block;
    // The search ends at the first block that cannot be read in full, so a short file yields no
    // partition.
    for (int i = 0; i < MAP_BLOCKS && Sys_read(fh, block.data(), i * BLOCK_SIZE, BLOCK_SIZE) == BLOCK_SIZE; i++) {
        // sizeof counts the closing zero, so a longer type name that merely begins with Apple_HFS
        // does not match.
        if (std::memcmp(&block[pmSig], "PM", 2) || std::memcmp(&block[pmParType], HFS_TYPE, sizeof HFS_TYPE)) continue;
        // A start of 64 blocks becomes byte 32768. Widening before the multiplication keeps large
        // starts from wrapping at 32 bits.
        return {int64_t{load_big<uint32_t>(&block[pmPyPartStart])} * BLOCK_SIZE,
                load_big<uint32_t>(&block[pmPartBlkCnt])};
    }
    return {};
}

// The event is not posted here: mount_pending leaves that to announce_media().
void Drive::accept_medium() {
    read_only = SysIsReadOnly(fh);
    set_disk_in_place(DISK_INSERTED);
    mac_bput(status + dsWriteProt, read_only ? 0xFF : 0);
    mount_pending = true;
}

void Drive::eject() const {
    SysEject(fh);
    set_disk_in_place(NO_DISK);
}

OSErr Drive::read(const Request &request) const {
    // Keeps the sum of offset and position within a signed 64-bit file position.
    if (request.position > uint64_t(INT64_MAX - data_offset)) return readErr;
    uint8_t *buffer = mac_writable(request.buffer, request.length)->data();
    return Sys_read(fh, buffer, data_offset + request.position, request.length) == request.length ? noErr : readErr;
}

OSErr Drive::write(const Request &request, uint64_t volume_size) const {
    if (read_only) return wPrErr;
    // The first test keeps the subtraction from wrapping. In a volume of 1024 bytes, 1024 bytes at
    // position 512 fail, because only 512 are left.
    if (request.position > volume_size || request.length > volume_size - request.position) return writErr;
    const uint8_t *buffer = mac_readable(request.buffer, request.length)->data();
    return Sys_write(fh, buffer, data_offset + request.position, request.length) == request.length ? noErr : writErr;
}

OSErr Drive::report_status(uint32_t pb) const {
    return mac_blkcopy(pb + csParam, status, STATUS_REPLY_SIZE) ? noErr : paramErr;
}

void Drive::post_disk_inserted() const {
    const Unlocked unlocked;
    post_disk_event(num);
}

OSErr reply_byte(uint32_t pb, uint8_t value) {
    mac_bput(pb + csParam, value);
    return noErr;
}

OSErr reply_word(uint32_t pb, uint16_t value) {
    mac_wput(pb + csParam, value);
    return noErr;
}

OSErr reply_long(uint32_t pb, uint32_t value) {
    mac_lput(pb + csParam, value);
    return noErr;
}

OSErr reply_format_list(uint32_t pb, uint32_t block_count, uint32_t format) {
    // Both values are read before the reply, since the count of entries overwrites the room at
    // csParam.
    const uint32_t room = mac_wget(pb + csParam), entry = mac_lget(pb + csParam + 2);
    if (room == 0 || !mac_writable(entry, 8)) return paramErr;
    mac_lput(entry, block_count);
    mac_lput(entry + 4, format);
    return reply_word(pb, 1);
}

// The selector is the long at csParam, and the answer starts four bytes later.
OSErr reply_driver_gestalt(uint32_t pb, const Drive *drive, const DriverTraits &traits) {
    const uint32_t reply = pb + csParam + 4;
    switch (mac_lget(pb + csParam)) {
    case fourcc("boot"):
        mac_wput(reply, drive ? drive->num : 0);
        mac_wput(reply + 2, uint16_t(traits.ref_num));
        break;
    case fourcc("devt"): mac_lput(reply, traits.device_type); break;
    case fourcc("ejec"): mac_lput(reply, 0x00030003); break;  // not at restart or shut-down
    case fourcc("flus"): mac_wput(reply, 0); break;
    case fourcc("intf"): mac_lput(reply, fourcc("vant")); break;
    case fourcc("purg"):
    case fourcc("vmop"): mac_lput(reply, 0); break;
    case fourcc("sync"): mac_lput(reply, 0x01000000); break;
    case fourcc("vers"): mac_lput(reply, traits.version); break;
    case fourcc("wide"): mac_wput(reply, traits.wide_positions ? 0x0100 : 0); break;
    default: return statusErr;
    }
    return noErr;
}

OSErr unknown_control(const char *driver, uint16_t code) {
    std::printf("WARNING: Unknown %sControl(%d)\n", driver, code);
    return controlErr;
}

OSErr unknown_status(const char *driver, uint16_t code) {
    std::printf("WARNING: Unknown %sStatus(%d)\n", driver, code);
    return statusErr;
}

std::optional<Drive> open_drive(const std::string &path, bool read_only) {
    file_handle *fh = Sys_open(path, read_only);
    if (!fh) return {};
    // Taken after Sys_open, so that a slow open does not hold up the other drives.
    const std::lock_guard lock(drive_lock);
    // Records what the host reports about the opened handle, not what was asked for.
    return Drive{.fh = fh, .read_only = SysIsReadOnly(fh)};
}

// On failure status stays 0, so open() passes over the drive and find() does not return it.
bool allocate_status_record(Drive &drive) {
    drive.num = FindFreeDriveNumber(1);
    drive.status = new_status_record();
    if (drive.status) mac_bput(drive.status + dsInstalled, 1);
    return drive.status != 0;
}

void add_to_drive_queue(const Drive &drive, int16_t ref_num) {
    const Unlocked unlocked;
    AddDrive(ref_num, drive.num, drive.status);
}
