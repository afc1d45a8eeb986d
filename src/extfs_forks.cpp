// Open forks of the shared folder. A data fork is the host file; a resource fork is a copy that is stored back.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "extfs_calls.h"
#include "extfs_host.h"
#include "mac_memory.h"

namespace extfs {
namespace {

// File control block
constexpr uint32_t fcbFlNum = 0, fcbFlags = 4, fcbSBlk = 6, fcbEOF = 8, fcbPLen = 12, fcbCrPs = 16, fcbVPtr = 20;
constexpr uint32_t fcbClmpSize = 30, fcbFType = 50, fcbHostFile = 54, fcbDirID = 58, fcbCName = 62;
constexpr uint8_t fcbWriteMask = 0x01, fcbResourceMask = 0x02, fcbFileLockedMask = 0x20;

// Parameter block of GetFCBInfo
constexpr uint32_t ioFCBIndx = 28, ioFCBFlNm = 32, ioFCBFlags = 36, ioFCBStBlk = 38, ioFCBEOF = 40, ioFCBPLen = 44;
constexpr uint32_t ioFCBCrPs = 48, ioFCBVRefNum = 52, ioFCBClpSiz = 54, ioFCBParID = 58;

enum { fsCurPerm, fsRdPerm, fsWrPerm };
enum { fsAtMark, fsFromStart, fsFromLEOF, fsFromMark };
constexpr uint32_t POSITION_MODE_MASK = 3;

constexpr uint32_t NO_HOST_FILE = 0xFFFFFFFF;
// More than Mac OS has FCBs for, and few enough to leave the rest of Vantor its descriptors.
constexpr size_t MAX_OPEN_FORKS = 512;

// The Mac can write what it likes into an FCB, so this is the record that counts.
struct Fork {
    int fd;
    const FSItem *item;  // null once the file is deleted
    bool is_resource;
    bool writable;
    bool changed = false;
    uint32_t fcb = 0;  // where Mac OS had it at the start of this call
};

std::map<uint16_t, Fork> forks;  // by file reference number

OSErr store(Fork &fork) {
    if (!fork.is_resource || !fork.changed || !fork.item) return noErr;
    Target target;
    if (const OSErr error = get_item_by_id(fork.item->cnid, target)) return error;
    if (!store_rfork(target.path, fork.fd)) return errno2oserr();
    fork.changed = false;
    return noErr;
}

OSErr close_fork(uint16_t reference) {
    Fork fork = forks.extract(reference).mapped();
    const OSErr error = store(fork);
    // A file server may report a failed write no sooner than this.
    return close(fork.fd) < 0 && !error ? errno2oserr() : error;
}

// For a fork that the Mac has let go of without a Close: no caller is left to hear of a failure.
void close_abandoned_fork(uint16_t reference) {
    const FSItem *item = forks.at(reference).item;
    if (const OSErr error = close_fork(reference); error && item) {
        std::printf("WARNING: Cannot save the changes to \"%s\" (%d)\n", item->host_name.c_str(), error);
    }
}

uint32_t resolve_fcb(uint32_t pb) {
    if (call_glue(glue_resolve_fcb, {.d = {mac_wget(pb + ioRefNum)}, .a = {result_area()}})) return 0;
    return mac_lget(result_area());
}

// The fork is good until the next call into Mac OS.
OSErr find_fork(uint32_t pb, Fork *&fork) {
    const uint16_t reference = mac_wget(pb + ioRefNum);
    const uint32_t fcb = resolve_fcb(pb);
    if (fcb == 0) return rfNumErr;
    if (mac_lget(fcb + fcbFlNum) == 0) return fnOpnErr;

    const uint32_t fd = mac_lget(fcb + fcbHostFile);
    const auto found = forks.find(reference);
    if (found == forks.end()) return fd == NO_HOST_FILE ? fnOpnErr : rfNumErr;
    if (fd != uint32_t(found->second.fd)) return rfNumErr;
    fork = &found->second;
    fork->fcb = fcb;
    return noErr;
}

int open_mode(uint8_t permission, bool host_writable) {
    switch (permission) {
    case fsCurPerm: return host_writable ? O_RDWR : O_RDONLY;
    case fsRdPerm: return O_RDONLY;
    case fsWrPerm: return O_WRONLY;
    default: return O_RDWR;
    }
}

// Only a plain file is opened: a pipe or a device could stop the Mac for ever.
OSErr open_host_file(const std::string &path, int mode, bool resource_fork, int &fd, uint32_t &size) {
    struct stat status;
    if (!extfs_stat(path, status)) return resource_fork ? fnfErr : errno2oserr();
    if (!S_ISREG(status.st_mode)) return S_ISDIR(status.st_mode) ? fnfErr : permErr;
    if (forks.size() >= MAX_OPEN_FORKS) return tmfoErr;

    fd = resource_fork ? open_rfork(path, mode) : extfs_open(path, mode | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno2oserr();
    // What was opened counts, for the entry may have been replaced since it was looked at.
    const bool opened = fstat(fd, &status) == 0;
    if (!opened || !S_ISREG(status.st_mode)) {
        const OSErr error = !opened ? errno2oserr() : S_ISDIR(status.st_mode) ? fnfErr : permErr;
        close(fd);
        return error;
    }
    size = status.st_size;
    return noErr;
}

void put_length(uint32_t fcb, uint32_t length) {
    mac_lput(fcb + fcbEOF, length);
    mac_lput(fcb + fcbPLen, physical_length(length));
}

// Mac OS passes the length on to the other FCBs of the same fork.
void announce_length(uint32_t pb, uint32_t fcb, uint32_t length) {
    put_length(fcb, length);
    call_glue(glue_adjust_eof, {.d = {mac_wget(pb + ioRefNum)}});
}

bool seek(uint32_t pb, const Fork &fork, uint32_t mode) {
    const uint32_t offset = mac_lget(pb + ioPosOffset);
    switch (mode) {
    case fsFromStart: return lseek(fork.fd, offset, SEEK_SET) >= 0;
    case fsFromLEOF: return lseek(fork.fd, int32_t(offset), SEEK_END) >= 0;
    case fsFromMark: return lseek(fork.fd, int32_t(offset), SEEK_CUR) >= 0;
    default: return true;
    }
}

void put_mark(uint32_t pb, const Fork &fork) {
    const uint32_t mark = lseek(fork.fd, 0, SEEK_CUR);
    mac_lput(fork.fcb + fcbCrPs, mark);
    mac_lput(pb + ioPosOffset, mark);
}

// Reports what extfs_read or extfs_write has just done.
OSErr finish_transfer(uint32_t pb, const Fork &fork, size_t requested, uint32_t actual, OSErr when_short) {
    const OSErr result = actual == requested ? noErr : errno != 0 ? errno2oserr() : when_short;
    mac_lput(pb + ioActCount, actual);
    put_mark(pb, fork);
    return result;
}

}  // namespace

OSErr fs_open(uint32_t pb, uint32_t dirID, uint32_t vcb, bool resource_fork) {
    Target target;
    if (const OSErr error = get_item_and_path(pb, dirID, target)) return error;
    const bool host_writable = extfs_access(target.path, W_OK);
    const int mode = open_mode(mac_bget(pb + ioPermssn), host_writable);
    const bool writable = mode != O_RDONLY;

    int fd = -1;
    uint32_t size = 0;
    if (const OSErr error = open_host_file(target.path, mode, resource_fork, fd, size)) return error;
    if (const OSErr error = call_glue(glue_allocate_fcb, {.a = {pb + ioRefNum, result_area()}})) {
        close(fd);
        return error;
    }
    const uint32_t fcb = mac_lget(result_area());
    const uint16_t reference = mac_wget(pb + ioRefNum);
    if (forks.contains(reference)) close_abandoned_fork(reference);
    forks[reference] = {.fd = fd, .item = target.item, .is_resource = resource_fork, .writable = writable};

    const uint32_t finfo = fs_data + SCRATCH_PB;
    get_finfo(target.path, finfo, 0, false);
    mac_lput(fcb + fcbFlNum, target.item->cnid);
    mac_bput(fcb + fcbFlags, (writable ? fcbWriteMask : 0) | (resource_fork ? fcbResourceMask : 0) |
                                 (host_writable ? 0 : fcbFileLockedMask));
    put_length(fcb, size);
    mac_lput(fcb + fcbCrPs, 0);
    mac_lput(fcb + fcbVPtr, vcb);
    mac_lput(fcb + fcbClmpSize, ALLOCATION_BLOCK_SIZE);
    mac_lput(fcb + fcbFType, mac_lget(finfo + fdType));
    mac_lput(fcb + fcbHostFile, fd);
    mac_lput(fcb + fcbDirID, target.item->parent_cnid());
    put_mac_name(fcb + fcbCName, target.item->host_name);
    return noErr;
}

OSErr fs_close(uint32_t pb) {
    const uint16_t reference = mac_wget(pb + ioRefNum);
    Fork *fork;
    if (const OSErr error = find_fork(pb, fork)) return error;
    mac_lput(fork->fcb + fcbHostFile, NO_HOST_FILE);
    // Callers do not close twice, so the FCB is released even when the fork could not be stored.
    const OSErr stored = close_fork(reference);
    const OSErr released = call_glue(glue_release_fcb, {.d = {reference}});
    return stored ? stored : released;
}

OSErr fs_read(uint32_t pb) {
    const int32_t count = mac_lget(pb + ioReqCount);
    mac_lput(pb + ioActCount, 0);
    if (count < 0) return paramErr;
    Fork *fork;
    if (const OSErr error = find_fork(pb, fork)) return error;
    const auto buffer = mac_writable(mac_lget(pb + ioBuffer), count);
    if (!buffer) return paramErr;
    if (!seek(pb, *fork, mac_wget(pb + ioPosMode) & POSITION_MODE_MASK)) return posErr;
    return finish_transfer(pb, *fork, count, extfs_read(fork->fd, *buffer), eofErr);
}

OSErr fs_write(uint32_t pb) {
    const int32_t count = mac_lget(pb + ioReqCount);
    mac_lput(pb + ioActCount, 0);
    if (count < 0) return paramErr;
    Fork *fork;
    if (const OSErr error = find_fork(pb, fork)) return error;
    if (!fork->writable) return wrPermErr;
    const auto buffer = mac_readable(mac_lget(pb + ioBuffer), count);
    if (!buffer) return paramErr;
    if (!seek(pb, *fork, mac_wget(pb + ioPosMode) & POSITION_MODE_MASK)) return posErr;
    const uint32_t written = extfs_write(fork->fd, *buffer);
    if (written > 0) fork->changed = true;
    return finish_transfer(pb, *fork, count, written, dskFulErr);
}

OSErr fs_get_eof(uint32_t pb) {
    Fork *fork;
    struct stat status;
    if (const OSErr error = find_fork(pb, fork)) return error;
    if (fstat(fork->fd, &status) < 0) return errno2oserr();
    mac_lput(pb + ioMisc, status.st_size);
    announce_length(pb, fork->fcb, status.st_size);
    return noErr;
}

OSErr fs_set_eof(uint32_t pb) {
    Fork *fork;
    struct stat before;
    if (const OSErr error = find_fork(pb, fork)) return error;
    if (!fork->writable) return wrPermErr;
    const uint32_t length = mac_lget(pb + ioMisc);
    if (fstat(fork->fd, &before) < 0 || ftruncate(fork->fd, length) < 0) return errno2oserr();
    if (length != before.st_size) fork->changed = true;
    announce_length(pb, fork->fcb, length);
    return noErr;
}

OSErr fs_get_fpos(uint32_t pb) {
    mac_lput(pb + ioReqCount, 0);
    mac_lput(pb + ioActCount, 0);
    mac_wput(pb + ioPosMode, fsAtMark);
    return fs_set_fpos(pb);
}

OSErr fs_set_fpos(uint32_t pb) {
    Fork *fork;
    if (const OSErr error = find_fork(pb, fork)) return error;
    if (!seek(pb, *fork, mac_wget(pb + ioPosMode))) return posErr;
    put_mark(pb, *fork);
    return noErr;
}

OSErr fs_get_fcb_info(uint32_t pb, uint32_t vcb) {
    const int16_t index = mac_wget(pb + ioFCBIndx);
    uint32_t fcb = index == 0 ? resolve_fcb(pb) : 0;
    if (index > 0) mac_wput(pb + ioRefNum, 0);
    for (int i = 0; i < index; ++i) {
        if (const OSErr error = call_glue(glue_index_fcb, {.a = {vcb, pb + ioRefNum, result_area()}})) return error;
        fcb = mac_lget(result_area());
    }
    if (fcb == 0) return rfNumErr;

    if (const uint32_t name = mac_lget(pb + ioNamePtr)) {
        mac_blkcopy(name, fcb + fcbCName, 1 + std::min(mac_bget(fcb + fcbCName), MAX_NAME_LENGTH));
    }
    mac_lput(pb + ioFCBFlNm, mac_lget(fcb + fcbFlNum));
    mac_bput(pb + ioFCBFlags, mac_bget(fcb + fcbFlags));
    mac_wput(pb + ioFCBStBlk, mac_wget(fcb + fcbSBlk));
    mac_lput(pb + ioFCBEOF, mac_lget(fcb + fcbEOF));
    mac_lput(pb + ioFCBPLen, mac_lget(fcb + fcbPLen));
    mac_lput(pb + ioFCBCrPs, mac_lget(fcb + fcbCrPs));
    mac_wput(pb + ioFCBVRefNum, mac_wget(mac_lget(fcb + fcbVPtr) + vcbVRefNum));
    mac_lput(pb + ioFCBClpSiz, mac_lget(fcb + fcbClmpSize));
    mac_lput(pb + ioFCBParID, mac_lget(fcb + fcbDirID));
    return noErr;
}

OSErr fs_flush_file(uint32_t pb) {
    Fork *fork;
    if (const OSErr error = find_fork(pb, fork)) return error;
    return store(*fork);
}

OSErr fs_flush_vol() {
    OSErr result = noErr;
    for (auto &[reference, fork] : forks) {
        if (const OSErr error = store(fork)) result = error;
    }
    return result;
}

void orphan_forks(const FSItem *item) {
    for (auto &[reference, fork] : forks) {
        if (fork.item == item) fork.item = nullptr;
    }
}

void close_all_forks() {
    while (!forks.empty()) close_abandoned_fork(forks.begin()->first);
}

}  // namespace extfs
