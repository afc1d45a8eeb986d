// The shared folder, through the File System Manager. Argument 0 picks the errand.
#include "services/file_system_manager.h"

enum { ROUND_TRIP, STORE_APPLICATION, FETCH_APPLICATION, BOOKKEEPING };

// Selectors of HFSDispatch. The two enums after this one hold trap words, and file_call takes
// either kind.
enum { OpenWD = 0x01, CloseWD, CatMove = 0x05, DirCreate, GetWDInfo, GetFCBInfo, GetCatInfo, SetCatInfo };
enum { UnmountVol = 0xA00E, SetEOF = 0xA012, GetVol = 0xA014, SetVol = 0xA015, HSetVol = 0xA215 };
// The 0x0200 bit marks the HFS form of a File Manager trap, which also looks at ioDirID.
enum { HOpen = 0xA200, HCreate = 0xA208, HDelete, HOpenRF, HRename };
enum { fnOpnErr = -38, eofErr = -39, fnfErr = -43, fBsyErr = -47, ROOT = 2 };
// Byte offsets into the parameter block. Their meaning depends on the call: offset 28 is an index,
// a pointer to a name or a working directory's owner.
enum { ioFDirIndex = 28, ioNewName = 28, ioFlFndrInfo = 32, ioNewDirID = 36, ioDirID = 48, ioFlRLgLen = 64 };
enum { ioWDIndex = 26, ioWDProcID = 28, ioFCBIndx = 28, ioFCBEOF = 40 };

enum { CHUNK = 0x8000, FORK_SIZE = 5 << 20 };
// Type, creator and Finder flags. The ten bytes fill the array exactly, so there is no closing
// null.
static const char application_info[10] = "APPLVntr\x21\x40";

// One block serves all calls. Fields that differ from call to call are reached through the bytes,
// which make room for the long block of GetCatInfo.
static union {
    ParamBlock io;
    uint8_t bytes[108];
} pb;
// Static, since pb keeps pointers to them. A lookup by index also writes the name that it finds
// into the first.
static uint8_t name[64], new_name[64];

static uint8_t *pascal_copy(uint8_t *to, const char *text) {
    to[0] = strlen(text);
    memcpy(to + 1, text, to[0]);
    return to;
}

// Clears the whole block, so whatever a call returned must be copied out before the next one is
// prepared.
static void prepare(const char *item, uint32_t directory) {
    memset(&pb, 0, sizeof pb);
    pb.io.ioNamePtr = pascal_copy(name, item);
    pb.io.ioVRefNum = mounted_volume();
    LONG_AT(pb.bytes + ioDirID) = directory;
}

static OSErr named_call(uint16_t select, const char *item) {
    prepare(item, ROOT);
    return file_call(select, &pb);
}

// Rename takes a new name, and CatMove the name of a folder in the root.
static OSErr relocate(uint16_t select, const char *item, const char *to) {
    prepare(item, ROOT);
    LONG_AT(pb.bytes + ioNewName) = (uint32_t)pascal_copy(new_name, to);
    LONG_AT(pb.bytes + ioNewDirID) = ROOT;
    return file_call(select, &pb);
}

// Indices start at 1, and one past the last entry gives fnfErr.
static OSErr get_entry(uint32_t directory, int index) {
    prepare("", directory);
    WORD_AT(pb.bytes + ioFDirIndex) = index;
    return file_call(GetCatInfo, &pb);
}

// Names no directory, so that the reference number decides: a working directory, or 0 for the default.
static OSErr call_in(int16_t reference, uint16_t select, const char *item) {
    prepare(item, 0);
    pb.io.ioVRefNum = reference;
    return file_call(select, &pb);
}

// Reads or writes at the mark of the fork that was opened last.
static OSErr move_bytes(uint16_t select, void *buffer, uint32_t count) {
    // The open left its reference number in pb, so no prepare() may come between the two. The
    // positioning mode is still 0, which means at the mark.
    pb.io.ioBuffer = buffer;
    pb.io.ioReqCount = count;
    return file_call(select, &pb);
}

// Makes a file and a folder, renames and moves the file, reads it back, and deletes both, so that
// a run that passes leaves nothing behind.
static Result round_trip(void) {
    int entries = 0;
    while (get_entry(ROOT, entries + 1) == 0) entries++;
    report(0, entries);

    char text[16];
    EXPECT(named_call(HCreate, "Draft") == 0);
    EXPECT(named_call(HOpen, "Draft") == 0);
    EXPECT(move_bytes(_Write, "From the Mac", 12) == 0);
    EXPECT(file_call(_Close, &pb) == 0);

    EXPECT(named_call(DirCreate, "Letters") == 0);
    const uint32_t letters = LONG_AT(pb.bytes + ioDirID);
    EXPECT(relocate(HRename, "Draft", "Letter") == 0);
    EXPECT(relocate(CatMove, "Letter", "Letters") == 0);
    EXPECT(get_entry(letters, 1) == 0 && memcmp(name, "\6Letter", 7) == 0);
    EXPECT(get_entry(letters, 2) == fnfErr);

    EXPECT(named_call(HOpen, ":Letters:Letter") == 0);
    // Asks for 16 bytes of a file of 12: the call ends with eofErr but still delivers the 12.
    EXPECT(move_bytes(_Read, text, sizeof text) == eofErr);
    EXPECT(pb.io.ioActCount == 12 && memcmp(text, "From the Mac", 12) == 0);
    EXPECT(file_call(_Close, &pb) == 0);

    // A folder with something in it cannot be deleted. The file goes first, by a full path that
    // starts with the volume's name.
    EXPECT(named_call(HDelete, "Letters") == fBsyErr);
    EXPECT(named_call(HDelete, "BeOS:Letters:Letter") == 0);
    EXPECT(named_call(HDelete, "Letters") == 0);
    return PASSED;
}

// The calls that reach the rest of the glue: working directories, the default directory, FCBs and the unmount.
static Result bookkeeping(void) {
    EXPECT(named_call(GetCatInfo, "Applications") == 0);
    const uint32_t folder = LONG_AT(pb.bytes + ioDirID);
    prepare("", folder);
    LONG_AT(pb.bytes + ioWDProcID) = 'ERIK';
    EXPECT(file_call(OpenWD, &pb) == 0);
    const int16_t working_directory = pb.io.ioVRefNum;
    EXPECT(call_in(working_directory, HCreate, "Tool") == 0);

    prepare("", 0);
    // Index 1 with an owner asks for the first working directory that belongs to 'ERIK', which
    // must be the one just opened.
    WORD_AT(pb.bytes + ioWDIndex) = 1;
    LONG_AT(pb.bytes + ioWDProcID) = 'ERIK';
    EXPECT(file_call(GetWDInfo, &pb) == 0 && LONG_AT(pb.bytes + ioDirID) == folder);

    // With the working directory as the default, a bare "Tool" is found; with the volume itself as
    // the default, the search is in the root and fails.
    EXPECT(call_in(working_directory, SetVol, "") == 0);
    EXPECT(call_in(0, HOpen, "Tool") == 0);
    EXPECT(call_in(mounted_volume(), SetVol, "") == 0);
    EXPECT(call_in(0, HOpen, "Tool") == fnfErr);
    EXPECT(named_call(HSetVol, "Applications") == 0);
    EXPECT(call_in(0, GetVol, "") == 0 && LONG_AT(pb.bytes + ioDirID) == folder);
    EXPECT(call_in(working_directory, CloseWD, "") == 0);
    EXPECT(call_in(working_directory, GetWDInfo, "") != 0);

    // HSetVol has made the folder the default by its directory, so "Tool" is still found after
    // CloseWD.
    EXPECT(call_in(0, HOpenRF, "Tool") == 0);
    pb.io.ioMisc = 300;
    EXPECT(file_call(SetEOF, &pb) == 0);
    // The data fork opened above is still open and has the first FCB, so this resource fork is the
    // second and there is no third. The index overlaps ioMisc, so it can only be set after SetEOF.
    WORD_AT(pb.bytes + ioFCBIndx) = 2;
    EXPECT(file_call(GetFCBInfo, &pb) == 0 && LONG_AT(pb.bytes + ioFCBEOF) == 300);
    WORD_AT(pb.bytes + ioFCBIndx) = 3;
    EXPECT(file_call(GetFCBInfo, &pb) == fnOpnErr);

    // The volume must unmount even though both forks of "Tool" are open.
    EXPECT(named_call(UnmountVol, "") == 0 && !mounted_volume());
    return PASSED;
}

// Each long of the fork holds its own number. The fork is left open, for Vantor to store when it ends.
static Result store_application(uint32_t *chunk) {
    EXPECT(named_call(HCreate, "New") == 0);
    // No prepare() here: SetCatInfo finds the file by the name and directory that HCreate's block
    // still holds.
    memcpy(pb.bytes + ioFlFndrInfo, application_info, sizeof application_info);
    EXPECT(file_call(SetCatInfo, &pb) == 0);
    EXPECT(named_call(HOpenRF, "New") == 0);
    // The inner loop does the counting: 160 chunks of 8192 longs make 1310720 numbers, or 5 MB.
    for (uint32_t number = 0; number < FORK_SIZE / 4;) {
        for (int i = 0; i < CHUNK / 4; i++) chunk[i] = number++;
        EXPECT(move_bytes(_Write, chunk, CHUNK) == 0);
    }
    // Renamed and moved while its resource fork is open, so the fork has to follow the file.
    EXPECT(relocate(HRename, "New", "Program") == 0);
    EXPECT(relocate(CatMove, "Program", "Applications") == 0);
    return PASSED;
}

static Result fetch_application(uint32_t *chunk) {
    EXPECT(named_call(GetCatInfo, ":Applications:Program") == 0);
    EXPECT(memcmp(pb.bytes + ioFlFndrInfo, application_info, sizeof application_info) == 0);
    EXPECT(LONG_AT(pb.bytes + ioFlRLgLen) == FORK_SIZE);
    EXPECT(named_call(HOpenRF, ":Applications:Program") == 0);
    for (uint32_t number = 0; number < FORK_SIZE / 4;) {
        EXPECT(move_bytes(_Read, chunk, CHUNK) == 0);
        for (int i = 0; i < CHUNK / 4; i++) EXPECT(chunk[i] == number++);
    }
    return PASSED;
}

Result check_shared_folder(void) {
    if (!mounted_volume()) return SKIPPED;
    EXPECT(named_call(GetCatInfo, "") == 0 && LONG_AT(pb.bytes + ioDirID) == ROOT);
    if (!marked()) return SKIPPED;

    if (argument(0) == ROUND_TRIP) return round_trip();
    if (argument(0) == BOOKKEEPING) return bookkeeping();
    uint32_t *chunk = allocate(CHUNK);
    // Any errand without a branch of its own ends up fetching. The result waits until the chunk is
    // released, after a failure too.
    const Result result = argument(0) == STORE_APPLICATION ? store_application(chunk) : fetch_application(chunk);
    release(chunk);
    return result;
}
