// The File Manager's records, and the block of Mac memory through which the shared folder talks to Mac OS.
#pragma once

#include <cstdint>
#include <string>

#include "cpu_emulation.h"
#include "macos_defs.h"

namespace extfs {

constexpr uint16_t FILE_SYSTEM_ID = 0x7674;  // 'vt'
constexpr uint32_t ROOT_PARENT_ID = 1, ROOT_ID = 2;
constexpr uint32_t MAX_NAME_LENGTH = 31;
constexpr uint32_t VOLUME_NAME_SIZE = 28;
constexpr uint32_t ALLOCATION_BLOCK_SIZE = 0x4000;

constexpr uint32_t physical_length(uint32_t logical) { return (logical | (ALLOCATION_BLOCK_SIZE - 1)) + 1; }

// Parameter block of the calls on forks and names
constexpr uint32_t ioPermssn = 27, ioMisc = 28, ioNewName = 28, ioNewDirID = 36, SIZEOF_IOParam = 50;

// Parameter block of the catalog calls
constexpr uint32_t ioFRefNum = 24, ioFDirIndex = 28, ioFlAttrib = 30, ioACUser = 31, ioFlFndrInfo = 32, ioDirID = 48;
constexpr uint32_t ioDrNmFls = 52, ioFlStBlk = 52, ioFlLgLen = 54, ioFlPyLen = 58;
constexpr uint32_t ioFlRStBlk = 62, ioFlRLgLen = 64, ioFlRPyLen = 68;
constexpr uint32_t ioFlCrDat = 72, ioFlMdDat = 76, ioFlBkDat = 80, ioFlXFndrInfo = 84, ioFlParID = 100;
constexpr uint32_t ioFlClpSiz = 104;

// Parameter block of the working-directory calls, and the working-directory control block
constexpr uint32_t ioWDIndex = 26, ioWDProcID = 28, ioWDVRefNum = 32, ioWDDirID = 48;
constexpr uint32_t wdVCBPtr = 0, wdDirID = 4, wdProcID = 12;

// Volume control block
constexpr uint32_t vcbSigWord = 8, vcbCrDate = 10, vcbLsMod = 14, vcbNmFls = 20, vcbNmAlBlks = 26, vcbAlBlkSiz = 28;
constexpr uint32_t vcbClpSiz = 32, vcbNxtCNID = 38, vcbFreeBks = 42, vcbVN = 44, vcbFSID = 76, vcbVRefNum = 78;
constexpr uint32_t vcbVolBkUp = 94, vcbNmRtDirs = 112, vcbFilCnt = 114, vcbDirCnt = 118;

// The data block. Each glue routine calls one of the File System Manager's utility routines.
constexpr uint32_t COMM_PROC_STUB = 0;
constexpr uint32_t HFS_STUB = 6;
constexpr uint32_t DRIVE_STATUS = 12;
constexpr uint32_t FSD = 42;
constexpr uint32_t SCRATCH_PB = 238;
constexpr uint32_t MOUNT_INFO = 288;
constexpr uint32_t PARSE_RECORD = 296;
constexpr uint32_t RESULT_AREA = 306;
enum Glue : uint32_t {
    glue_allocate_vcb = 562,
    glue_add_new_vcb = 578,
    glue_determine_vol = 594,
    glue_resolve_wdcb = 614,
    glue_get_default_vol = 632,
    glue_get_path_component = 644,
    glue_parse_pathname = 656,
    glue_dispose_vcb = 670,
    glue_check_wd_refnum = 682,
    glue_set_default_vol = 694,
    glue_allocate_fcb = 710,
    glue_release_fcb = 724,
    glue_index_fcb = 736,
    glue_resolve_fcb = 752,
    glue_adjust_eof = 766,
    glue_allocate_wdcb = 778,
    glue_release_wdcb = 790,
};
constexpr uint32_t DATA_BLOCK_SIZE = 802;

inline std::string FS_NAME, VOLUME_NAME;
inline uint32_t fs_data;  // 0 until installed
inline int32_t drive_number;

// Where the glue routines leave their output arguments.
inline uint32_t result_area() { return fs_data + RESULT_AREA; }

inline OSErr call_glue(Glue routine, M68kRegisters r) {
    Execute68k(fs_data + routine, &r);
    return OSErr(r.d[0]);
}

// The Mac OS result for the host call that has just failed.
OSErr errno2oserr();

}  // namespace extfs
