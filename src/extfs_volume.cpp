// The shared folder as a volume, and its working directories.

#include <algorithm>

#include "extfs_calls.h"
#include "extfs_host.h"
#include "mac_memory.h"
#include "macos_util.h"

namespace extfs {
namespace {

constexpr uint16_t HFS_SIGNATURE = 0x4244;
constexpr uint16_t BLOCK_COUNT = 0xFFFF;  // the volume always looks as large and as empty as HFS can say

// Parameter block of GetVolInfo
constexpr uint32_t ioVCrDate = 30, ioVLsMod = 34, ioVAtrb = 38, ioVNmFls = 40, ioVBitMap = 42, ioAllocPtr = 44;
constexpr uint32_t ioVNmAlBlks = 46, ioVAlBlkSiz = 48, ioVClpSiz = 52, ioAlBlSt = 56, ioVNxtCNID = 58, ioVFrBlk = 62;
constexpr uint32_t ioVDrvInfo = 66, ioVDRefNum = 68, ioVFSID = 70, ioVBkUp = 72, ioVSeqNum = 76, ioVWrCnt = 78;
constexpr uint32_t ioVFilCnt = 82, ioVDirCnt = 86, ioVFndrInfo = 90, SIZEOF_VFndrInfo = 32;

// The version, the attributes, and zeros for all that concerns a server.
constexpr uint8_t volume_parameters[20] = {0x00, 0x02, 0x3E, 0x0B, 0x00, 0x00};

// Set by read_volume_dates and only read by the calls below, so that must run before the volume is
// mounted.
time_t root_created, root_modified;

void put_wd_info(uint32_t pb, uint32_t vcb, uint32_t process, uint32_t directory) {
    mac_lput(pb + ioWDProcID, process);
    mac_wput(pb + ioWDVRefNum, mac_wget(vcb + vcbVRefNum));
    // Copies the whole name field whatever the name's length, so the caller's buffer must have
    // room for VOLUME_NAME_SIZE bytes.
    if (const uint32_t name = mac_lget(pb + ioNamePtr)) mac_blkcopy(name, vcb + vcbVN, VOLUME_NAME_SIZE);
    mac_lput(pb + ioWDDirID, directory);
}

// `reference` is a volume's or a working directory's; for the latter `directory` is 0, as the
// reference already implies it.
OSErr set_default(uint32_t directory, uint32_t reference) {
    return call_glue(glue_set_default_vol, {.d = {0, directory, reference}});
}

}  // namespace

void read_volume_dates(const struct stat &root_stat) {
    root_modified = root_stat.st_mtime;
    root_created = extfs_creation_time(".", root_modified);
}

// Fills in the volume control block completely before glue_add_new_vcb makes it known to the Mac.
// The file and directory counts are fixed at 1; nothing on the host is counted.
OSErr fs_volume_mount(uint32_t pb) {
    const uint32_t result = result_area();
    if (const OSErr error = call_glue(glue_allocate_vcb, {.a = {result, result + 2}})) return error;
    // Must be read now, since glue_add_new_vcb reuses the start of the result area for the
    // reference number.
    const uint32_t vcb = mac_lget(result + 2);

    mac_wput(vcb + vcbSigWord, HFS_SIGNATURE);
    mac_lput(vcb + vcbCrDate, TimeToMacTime(root_created));
    mac_lput(vcb + vcbLsMod, TimeToMacTime(root_modified));
    mac_lput(vcb + vcbVolBkUp, 0);
    mac_wput(vcb + vcbNmFls, 1);
    mac_wput(vcb + vcbNmRtDirs, 1);
    mac_wput(vcb + vcbNmAlBlks, BLOCK_COUNT);
    mac_lput(vcb + vcbAlBlkSiz, ALLOCATION_BLOCK_SIZE);
    mac_lput(vcb + vcbClpSiz, ALLOCATION_BLOCK_SIZE);
    mac_lput(vcb + vcbNxtCNID, next_cnid());
    mac_wput(vcb + vcbFreeBks, BLOCK_COUNT);
    // put_mac_name writes only the length byte and the characters, while put_wd_info copies the
    // whole field, so the rest is zeroed first.
    mac_blkfill(vcb + vcbVN, 0, VOLUME_NAME_SIZE);
    put_mac_name(vcb + vcbVN, VOLUME_NAME);
    mac_wput(vcb + vcbFSID, FILE_SYSTEM_ID);
    mac_lput(vcb + vcbFilCnt, 1);
    mac_lput(vcb + vcbDirCnt, 1);

    const uint32_t drive = drive_number;
    if (const OSErr error = call_glue(glue_add_new_vcb, {.d = {drive}, .a = {result, vcb}})) return error;
    const uint16_t reference = mac_wget(result);

    // Posted only once the volume has been added, so that whoever handles the event can find it.
    post_disk_event(drive);
    mac_wput(pb + ioVRefNum, reference);
    return noErr;
}

OSErr fs_unmount_vol(uint32_t vcb) {
    // If flushing fails, the volume stays mounted and its control block is kept.
    if (const OSErr error = fs_flush_vol()) return error;
    forget_listing();
    return call_glue(glue_dispose_vcb, {.a = {vcb}});
}

OSErr fs_get_vol_info(uint32_t pb, bool hfs) {
    put_mac_name(mac_lget(pb + ioNamePtr), VOLUME_NAME);
    mac_lput(pb + ioVCrDate, TimeToMacTime(root_created));
    mac_lput(pb + ioVLsMod, TimeToMacTime(root_modified));
    mac_wput(pb + ioVAtrb, 0);
    mac_wput(pb + ioVNmFls, 1);
    mac_wput(pb + ioVBitMap, 0);
    mac_wput(pb + ioAllocPtr, 0);
    mac_wput(pb + ioVNmAlBlks, BLOCK_COUNT);
    mac_lput(pb + ioVAlBlkSiz, ALLOCATION_BLOCK_SIZE);
    mac_lput(pb + ioVClpSiz, ALLOCATION_BLOCK_SIZE);
    mac_wput(pb + ioAlBlSt, 0);
    // Worked out afresh, so it may be higher than the value stored in the control block at
    // mounting, as lookups make new items.
    mac_lput(pb + ioVNxtCNID, next_cnid());
    mac_wput(pb + ioVFrBlk, BLOCK_COUNT);
    // The plain call's parameter block ends after ioVFrBlk, at 62 + 2 = 64 bytes; writing on would
    // overrun the caller's memory.
    if (!hfs) return noErr;

    mac_wput(pb + ioVDrvInfo, drive_number);
    mac_wput(pb + ioVDRefNum, mac_wget(fs_data + DRIVE_STATUS + dsQRefNum));
    mac_wput(pb + ioVFSID, FILE_SYSTEM_ID);
    mac_lput(pb + ioVBkUp, 0);
    mac_wput(pb + ioVSeqNum, 0);
    mac_lput(pb + ioVWrCnt, 0);
    mac_lput(pb + ioVFilCnt, 1);
    mac_lput(pb + ioVDirCnt, 1);
    mac_blkfill(pb + ioVFndrInfo, 0, SIZEOF_VFndrInfo);
    return noErr;
}

OSErr fs_get_vol_parms(uint32_t pb) {
    // The caller may ask for less than there is: a request for 8 gets the first 8 bytes, one for
    // 100 gets all 20, and ioActCount tells which.
    const uint32_t count = std::min<uint32_t>(mac_lget(pb + ioReqCount), sizeof volume_parameters);
    if (!mac_blkput(mac_lget(pb + ioBuffer), volume_parameters, count)) return paramErr;
    mac_lput(pb + ioActCount, count);
    return noErr;
}

OSErr fs_set_vol(uint32_t pb, bool hfs, uint32_t vcb) {
    const uint32_t volume = mac_wget(vcb + vcbVRefNum);
    if (!hfs) {
        const uint32_t reference = mac_wget(pb + ioVRefNum);
        // Without HFS only the reference number decides. One that is not a working directory's
        // selects the root of this volume.
        const bool is_working_directory = call_glue(glue_check_wd_refnum, {.d = {reference}}) == noErr;
        return is_working_directory ? set_default(0, reference) : set_default(ROOT_ID, volume);
    }
    Target target;
    struct stat status;
    if (const OSErr error = get_item_and_path(pb, mac_lget(pb + ioWDDirID), target)) return error;
    // An item is made for a name whether or not it exists, so finding one proves nothing; the host
    // must confirm that a directory is there.
    if (!extfs_stat(target.path, status) || !S_ISDIR(status.st_mode)) return dirNFErr;
    return set_default(target.item->cnid, volume);
}

OSErr fs_get_wd_info(uint32_t pb, uint32_t vcb) {
    const uint32_t index = mac_wget(pb + ioWDIndex), reference = mac_wget(pb + ioVRefNum);
    // The volume's own reference number has no working directory control block behind it, so the
    // root is reported with a process of 0.
    if (index == 0 && reference == mac_wget(vcb + vcbVRefNum)) {
        put_wd_info(pb, vcb, 0, ROOT_ID);
        return noErr;
    }
    // ioWDProcID is input as well as output, so it is read before put_wd_info overwrites it.
    const uint32_t process = mac_lget(pb + ioWDProcID);
    const OSErr error = call_glue(glue_resolve_wdcb, {.d = {process, index, reference}, .a = {result_area()}});
    if (error) return error;
    const uint32_t wdcb = mac_lget(result_area());
    // The volume is taken from the control block that was found, not from `vcb`, so that reference
    // number, name and directory ID belong together.
    put_wd_info(pb, mac_lget(wdcb + wdVCBPtr), mac_lget(wdcb + wdProcID), mac_lget(wdcb + wdDirID));
    return noErr;
}

}  // namespace extfs
