// The shared folder's way into Mac OS: installation with the File System Manager, and the dispatch of its calls.

#include "extfs.h"

#include <cerrno>
#include <cstdio>

#include "disk.h"
#include "emul_op.h"
#include "extfs_calls.h"
#include "extfs_host.h"
#include "m68k_code.h"
#include "mac_memory.h"
#include "macos_util.h"
#include "main.h"
#include "prefs.h"
#include "user_strings.h"

namespace extfs {
namespace {

constexpr uint32_t gestaltHasFileSystemManager = 1 << 2;
constexpr uint32_t MINIMUM_FSM_VERSION = 0x120;
constexpr uint32_t fsmInstallFS = 0, fsmSetFSInfo = 5;

constexpr uint32_t STACK_SIZE = 0x10000;
constexpr uint32_t MEDIA_TYPE = fourcc("vant");

// File system descriptor
constexpr uint32_t fsdLength = 4, fsdVersion = 6, fileSystemFSID = 8, fileSystemName = 10, fileSystemCommProc = 116;
constexpr uint32_t compInterfMask = 132, compInterfProc = 136, stackTop = 144, stackSize = 148, idSector = 160;
constexpr uint32_t SIZEOF_FSDRec = 196;
constexpr uint32_t COMPONENT_FLAGS = 0x80880000;

// Volume mount information
constexpr uint32_t vmiLength = 0, vmiMedia = 2, SIZEOF_VolumeMountInfo = 8;

// The CommProc's messages and results, and the icon request
enum { ffsNopMessage, ffsGetIconMessage, ffsIDDiskMessage, ffsLoadMessage, ffsUnloadMessage, ffsIDVolMountMessage };
constexpr OSErr fsmUnknownFSMMessageErr = -438, afpItemNotFound = -5012;
constexpr uint32_t iconBufferPtr = 2, requestSize = 6, actualSize = 10, iconType = 14;
constexpr uint8_t kLargeIcon = 1;

enum Call : uint16_t {
    OpenWD = 0x0001,
    CloseWD = 0x0002,
    CatMove = 0x0005,
    DirCreate = 0x0006,
    GetWDInfo = 0x0007,
    GetFCBInfo = 0x0008,
    GetCatInfo = 0x0009,
    SetCatInfo = 0x000A,
    SetVolInfo = 0x000B,
    GetVolParms = 0x0030,
    VolumeMount = 0x0041,
    Open = 0xA000,
    Close = 0xA001,
    Read = 0xA002,
    Write = 0xA003,
    GetVolInfo = 0xA007,
    Create = 0xA008,
    Delete = 0xA009,
    OpenRF = 0xA00A,
    Rename = 0xA00B,
    GetFileInfo = 0xA00C,
    SetFileInfo = 0xA00D,
    UnmountVol = 0xA00E,
    MountVol = 0xA00F,
    Allocate = 0xA010,
    GetEOF = 0xA011,
    SetEOF = 0xA012,
    FlushVol = 0xA013,
    GetVol = 0xA014,
    SetVol = 0xA015,
    Eject = 0xA017,
    GetFPos = 0xA018,
    Offline = 0xA035,
    SetFilLock = 0xA041,
    RstFilLock = 0xA042,
    SetFPos = 0xA044,
    FlushFile = 0xA045,
};
constexpr uint16_t CALL_MASK = 0xF0FF, HFS_FLAG = 0x0200;

constexpr Words comm_proc_stub = {EOP_EXTFS_COMM, 0x4E74, 10};  // rtd #10
constexpr Words hfs_stub = {EOP_EXTFS_HFS, 0x4E74, 16};         // rtd #16

constexpr uint16_t a_long(int n) { return 0x2F08 + n; }  // move.l an,-(sp)
constexpr uint16_t d_long(int n) { return 0x2F00 + n; }  // move.l dn,-(sp)
constexpr uint16_t d_word(int n) { return 0x3F00 + n; }  // move.w dn,-(sp)
constexpr uint16_t ZERO_WORD = 0x4267;                   // clr.w -(sp)
constexpr uint16_t POP_RESULT = 0x301F;                  // move.w (sp)+,d0

// The utility routines take their arguments on the stack; the glue takes them in registers.
struct GlueRoutine {
    Glue offset;
    uint8_t selector;
    Words pushes;
};

constexpr GlueRoutine glue_routines[] = {
    {glue_allocate_vcb, 0x06, {a_long(0), a_long(1), ZERO_WORD}},
    {glue_add_new_vcb, 0x07, {d_word(0), a_long(0), a_long(1)}},
    {glue_determine_vol, 0x1D, {a_long(0), a_long(1), a_long(2), a_long(3), a_long(4)}},
    {glue_resolve_wdcb, 0x0E, {d_long(0), d_word(1), d_word(2), a_long(0)}},
    {glue_get_default_vol, 0x12, {a_long(0)}},
    {glue_get_path_component, 0x1C, {a_long(0)}},
    {glue_parse_pathname, 0x1B, {a_long(0), a_long(1)}},
    {glue_dispose_vcb, 0x08, {a_long(0)}},
    {glue_check_wd_refnum, 0x13, {d_word(0)}},
    {glue_set_default_vol, 0x11, {d_long(0), d_long(1), d_word(2)}},
    {glue_allocate_fcb, 0x00, {a_long(0), a_long(1)}},
    {glue_release_fcb, 0x01, {d_word(0)}},
    {glue_index_fcb, 0x04, {a_long(0), a_long(1), a_long(2)}},
    {glue_resolve_fcb, 0x05, {d_word(0), a_long(0)}},
    {glue_adjust_eof, 0x10, {d_word(0)}},
    {glue_allocate_wdcb, 0x0C, {a_long(0)}},
    {glue_release_wdcb, 0x0D, {d_word(0)}},
};

// The volume's icon, a flat drive with a light and a slanted slot. All other rows are empty.
constexpr uint32_t ICON_SIZE = 256, ICON_MASK = 128, ICON_FIRST_ROW = 19;
// clang-format off
constexpr struct {
    uint32_t image, mask;
} icon_rows[] = {
    {0x7FFFFFFE, 0x7FFFFFFE},
    {0x80000091, 0xFFFFFFFF},
    {0x80000091, 0xFFFFFFFF},
    {0x80000121, 0xFFFFFFFF},
    {0x80000121, 0xFFFFFFFF},
    {0x80000241, 0xFFFFFFFF},
    {0x8C000241, 0xFFFFFFFF},
    {0x80000481, 0xFFFFFFFF},
    {0x80000481, 0xFFFFFFFF},
    {0x7FFFFFFE, 0x7FFFFFFE},
};
// clang-format on

bool ready;

// The response, or 0 for a selector that Mac OS does not know.
uint32_t gestalt(uint32_t selector) {
    const M68kRegisters r = call_trap(trap::Gestalt, {.d = {selector}});
    return OSErr(r.d[0]) == noErr ? r.a[0] : 0;
}

void check_layout(uint32_t position, uint32_t offset) {
    if (position == fs_data + offset) return;
    std::printf("FATAL: ExtFS data block initialization error\n");
    QuitEmulator();
}

void write_code() {
    check_layout(mac_put_words(fs_data + COMM_PROC_STUB, comm_proc_stub), HFS_STUB);
    check_layout(mac_put_words(fs_data + HFS_STUB, hfs_stub), DRIVE_STATUS);

    uint32_t position = fs_data + glue_routines[0].offset;
    for (const GlueRoutine &routine : glue_routines) {
        check_layout(position, routine.offset);
        const Words call = {uint16_t(MOVEQ_0_D0 + routine.selector), trap::FSMUtility, POP_RESULT, RTS};
        position = mac_put_words(position, Words{ZERO_WORD} + routine.pushes + call);
    }
    check_layout(position, DATA_BLOCK_SIZE);
}

void add_drive() {
    const uint32_t status = fs_data + DRIVE_STATUS;
    mac_bput(status + dsDiskInPlace, FIXED_DISK);
    mac_bput(status + dsInstalled, 1);
    mac_wput(status + dsQType, 1);
    mac_wput(status + dsQFSID, FILE_SYSTEM_ID);
    mac_wput(status + dsDriveSize, 0xFFFF);
    mac_wput(status + dsDriveS1, 0);
    drive_number = FindFreeDriveNumber(1);
    AddDrive(DiskRefNum, drive_number, status);  // it has no driver of its own
}

void register_file_system(uint32_t stack) {
    const uint32_t fsd = fs_data + FSD;
    mac_wput(fsd + fsdLength, SIZEOF_FSDRec);
    mac_wput(fsd + fsdVersion, 1);
    mac_wput(fsd + fileSystemFSID, FILE_SYSTEM_ID);
    put_mac_name(fsd + fileSystemName, FS_NAME);
    mac_lput(fsd + fileSystemCommProc, fs_data + COMM_PROC_STUB);
    mac_lput(fsd + compInterfProc, fs_data + HFS_STUB);
    mac_lput(fsd + stackTop, stack + STACK_SIZE);
    mac_lput(fsd + stackSize, STACK_SIZE);
    mac_lput(fsd + idSector, 0xFFFFFFFF);
    call_trap(trap::FSMDispatch, {.d = {fsmInstallFS}, .a = {fsd}});

    mac_lput(fsd + compInterfMask, mac_lget(fsd + compInterfMask) | COMPONENT_FLAGS);
    call_trap(trap::FSMDispatch, {.d = {fsmSetFSInfo, 0, 0, SIZEOF_FSDRec, FILE_SYSTEM_ID}, .a = {fsd}});
}

// Mac OS asks the CommProc whether the request is ours, and then sends it to the dispatcher.
void request_mount() {
    const uint32_t pb = fs_data + SCRATCH_PB, info = fs_data + MOUNT_INFO;
    mac_lput(pb + ioBuffer, info);
    mac_wput(info + vmiLength, SIZEOF_VolumeMountInfo);
    mac_lput(info + vmiMedia, MEDIA_TYPE);
    call_trap(trap::HFSDispatch, {.d = {VolumeMount}, .a = {pb}});
}

OSErr get_icon(uint32_t request) {
    const uint32_t buffer = mac_lget(request + iconBufferPtr);
    if (mac_bget(request + iconType) != kLargeIcon || mac_lget(request + requestSize) < ICON_SIZE) {
        return afpItemNotFound;
    }
    if (!mac_blkfill(buffer, 0, ICON_SIZE)) return paramErr;
    for (uint32_t row = buffer + 4 * ICON_FIRST_ROW; const auto &[image, mask] : icon_rows) {
        mac_lput(row, image);
        mac_lput(row + ICON_MASK, mask);
        row += 4;
    }
    mac_lput(request + actualSize, ICON_SIZE);
    return noErr;
}

OSErr claim_drive(uint32_t pb) { return int16_t(mac_wget(pb + ioVRefNum)) == drive_number ? noErr : extFSErr; }

}  // namespace

OSErr errno2oserr() {
    switch (errno) {
    case 0: return noErr;
    case ENOMEM: return memFullErr;
    case EACCES:
    case EPERM: return permErr;
    case EBUSY:
    case ENOTEMPTY: return fBsyErr;
    case EEXIST: return dupFNErr;
    case ENOENT:
    case ELOOP:  // a link that goes round in circles leads nowhere
    case EISDIR: return fnfErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;
    case EROFS: return wPrErr;
    case EMFILE: return tmfoErr;
    default: return ioErr;
    }
}

}  // namespace extfs

using namespace extfs;

void ExtFSInit() {
    extfs_init();
    FS_NAME = GetString(STR_EXTFS_TITLE);
    VOLUME_NAME = std::string(GetString(STR_EXTFS_VOLUME)).substr(0, VOLUME_NAME_SIZE - 1);

    const auto setting = PrefsFindString("extfs");
    if (!setting) return;
    const std::string root_path = extfs_root_path(*setting);
    struct stat root_stat;
    if (!extfs_open_root(root_path) || !extfs_stat(".", root_stat)) return;

    init_items(root_path);
    read_volume_dates(root_stat);
    ready = true;
}

void ExtFSExit() {
    close_all_forks();
    forget_listing();
    free_items();
    extfs_exit();
    ready = false;
    fs_data = 0;
    drive_number = 0;
}

void InstallExtFS() {
    if (!ready) return;
    close_all_forks();  // those that a restart of the Mac left open

    if (!(gestalt(fourcc("fs  ")) & gestaltHasFileSystemManager)) {
        std::printf("WARNING: No FSM present, disabling ExtFS\n");
        return;
    }
    if (gestalt(fourcc("fsm ")) < MINIMUM_FSM_VERSION) {
        std::printf("WARNING: FSM <1.2 found, disabling ExtFS\n");
        return;
    }
    const uint32_t stack = NewPtrSysClear(STACK_SIZE);
    if (stack == 0) return;
    fs_data = NewPtrSysClear(DATA_BLOCK_SIZE);
    if (fs_data == 0) return;

    write_code();
    add_drive();
    register_file_system(stack);
    request_mount();
}

OSErr ExtFSComm(uint16_t message, uint32_t paramBlock, uint32_t /*globalsPtr*/) {
    switch (message) {
    case ffsNopMessage:
    case ffsLoadMessage:
    case ffsUnloadMessage: return noErr;
    case ffsGetIconMessage: return get_icon(paramBlock);
    case ffsIDDiskMessage: return claim_drive(paramBlock);
    case ffsIDVolMountMessage:
        return mac_lget(mac_lget(paramBlock + ioBuffer) + vmiMedia) == MEDIA_TYPE ? noErr : extFSErr;
    default: return fsmUnknownFSMMessageErr;
    }
}

OSErr ExtFSHFS(uint32_t vcb, uint16_t selectCode, uint32_t paramBlock, uint32_t /*globalsPtr*/, int16_t /*fsid*/) {
    // Without the data block there is no glue to call, and perhaps no folder to stay inside.
    if (fs_data == 0) return nsvErr;

    const uint32_t pb = paramBlock;
    const bool hfs = selectCode & HFS_FLAG;
    const uint32_t dirID = hfs ? mac_lget(pb + ioDirID) : 0;
    switch (selectCode & CALL_MASK) {
    case OpenWD: return call_glue(glue_allocate_wdcb, {.a = {pb}});
    case CloseWD: return call_glue(glue_release_wdcb, {.d = {mac_wget(pb + ioVRefNum)}});
    case CatMove: return fs_cat_move(pb);
    case DirCreate: return fs_dir_create(pb);
    case GetWDInfo: return fs_get_wd_info(pb, vcb);
    case GetFCBInfo: return fs_get_fcb_info(pb, vcb);
    case GetCatInfo: return fs_get_cat_info(pb);
    case SetCatInfo: return fs_set_cat_info(pb);
    case GetVolParms: return fs_get_vol_parms(pb);
    case VolumeMount: return fs_volume_mount(pb);
    case Open: return fs_open(pb, dirID, vcb, false);
    case Close: return fs_close(pb);
    case Read: return fs_read(pb);
    case Write: return fs_write(pb);
    case GetVolInfo: return fs_get_vol_info(pb, hfs);
    case Create: return fs_create(pb, dirID);
    case Delete: return fs_delete(pb, dirID);
    case OpenRF: return fs_open(pb, dirID, vcb, true);
    case Rename: return fs_rename(pb, dirID);
    case GetFileInfo: return fs_get_file_info(pb, hfs, dirID);
    case SetFileInfo: return fs_set_file_info(pb, hfs, dirID);
    case UnmountVol: return fs_unmount_vol(vcb);
    case MountVol: return claim_drive(pb);
    case Allocate: mac_lput(pb + ioActCount, mac_lget(pb + ioReqCount)); return noErr;
    case GetEOF: return fs_get_eof(pb);
    case SetEOF: return fs_set_eof(pb);
    case FlushVol: return fs_flush_vol();
    case GetVol: return call_glue(glue_get_default_vol, {.a = {pb}});
    case SetVol: return fs_set_vol(pb, hfs, vcb);
    case GetFPos: return fs_get_fpos(pb);
    case SetFPos: return fs_set_fpos(pb);
    case FlushFile: return fs_flush_file(pb);
    case SetVolInfo:
    case Eject:
    case Offline:
    case SetFilLock:
    case RstFilLock: return noErr;
    default: return paramErr;
    }
}
