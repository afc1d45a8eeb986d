/*
 * Plays the File System Manager for one foreign file system with a single volume and a single
 * working directory. The file system hands in its descriptor through fsm_dispatch and is switched
 * on there, in that order. hfs_dispatch then offers it a mount request, and file_call passes
 * requests on to its component interface. While it serves them it can come back through the
 * utility trap for control blocks, path names and volume lookup, all of which work on the static
 * state kept here. Until add_new_vcb has run, file_call has no volume to pass.
 */
#include "file_system_manager.h"

enum { nsvErr = -35, bdNamErr = -37, fnOpnErr = -38, tmfoErr = -42, paramErr = -50, rfNumErr = -51 };
enum { gestaltUndefSelectorErr = -5551 };
enum { VOLUME = -2, WORKING_DIRECTORY = -32685, VCB_SIZE = 178, FCB_SIZE = 94, FCB_COUNT = 4 };
enum { fileSystemFSID = 8, fileSystemCommProc = 116, compInterfMask = 132, compInterfProc = 136, vcbVRefNum = 78 };
enum { ioWDProcID = 28, ioWDDirID = 48 };

static uint32_t descriptor;
static bool enabled;
static uint8_t *vcb;
// A first long of 0 marks a free block.
static uint32_t fcbs[FCB_COUNT][FCB_SIZE / 4 + 1];  // a reference number is the index plus one
static uint32_t default_directory;

// There is room for one working directory.
static struct {
    void *vcb;  // NULL while it is closed
    uint32_t directory, hint, process;
} wdcb;

int16_t mounted_volume(void) { return vcb ? WORD_AT(vcb + vcbVRefNum) : 0; }

// The frame holds the arguments with the last one first, as invoke wants it. The result starts as
// 1, so an answer that was never given does not read as success.
OSErr file_call(uint16_t select, void *pb) {
    struct {
        int16_t fsid;
        void *globals, *pb;
        uint16_t select;
        void *vcb;
        OSErr result;
    } frame = {WORD_AT(descriptor + fileSystemFSID), NULL, pb, select, vcb, 1};
    invoke(LONG_AT(descriptor + compInterfProc), &(Registers){}, &frame, sizeof frame);
    return frame.result;
}

// Traps

static void gestalt(Registers *r) {
    r->a[0] = r->d[0] == 'fs  ' ? 4 : r->d[0] == 'fsm ' ? 0x120 : 0;
    r->d[0] = r->a[0] ? 0 : gestaltUndefSelectorErr;
}

static void fsm_dispatch(Registers *r) {
    enum { INSTALL = 0, SET_INFO = 5 };
    if (r->d[0] == INSTALL) descriptor = r->a[0];
    // The top bit of the mask switches the file system on. Without an installed descriptor it
    // stays off.
    if (r->d[0] == SET_INFO) enabled = descriptor && LONG_AT(r->a[0] + compInterfMask) >> 31;
    r->d[0] = 0;
}

// Only VolumeMount comes this way. The file system is asked first whether the request is its own.
static void hfs_dispatch(Registers *r) {
    struct {
        void *globals, *pb;
        uint16_t message;
        OSErr result;
    } frame = {NULL, (void *)r->a[0], 5, nsvErr};
    // If the file system is off, nsvErr stands and the request goes no further. Only an answer of
    // 0 leads to file_call, with the selector from D0.
    if (enabled) invoke(LONG_AT(descriptor + fileSystemCommProc), &(Registers){}, &frame, sizeof frame);
    r->d[0] = frame.result ? frame.result : file_call(r->d[0], frame.pb);
}

// The utility routines. Each pops its arguments, the last one first.

static uint16_t pop_word(Registers *r) { return WORD_AT((r->stack += 2) - 2); }
static uint32_t pop_long(Registers *r) { return LONG_AT((r->stack += 4) - 4); }
static void *pop_pointer(Registers *r) { return (void *)pop_long(r); }

// Where the volume's name ends in a full path name; 0 in any other.
static int volume_name_length(const uint8_t *name) {
    // "Disk:a" gives 4. ":a" and "a" give 0, as does NULL.
    for (int i = 0; name && i < name[0]; i++) {
        if (name[1 + i] == ':') return i;
    }
    return 0;
}

static OSErr allocate_fcb(Registers *r) {
    void **fcb = pop_pointer(r);
    int16_t *reference = pop_pointer(r);
    // Finds the first free block but does not mark it. It counts as taken once the caller writes
    // something other than 0 to its first long.
    for (*reference = 1; *reference <= FCB_COUNT; ++*reference) {
        *fcb = fcbs[*reference - 1];
        if (!LONG_AT(*fcb)) return 0;
    }
    return tmfoErr;
}

static uint32_t *pop_fcb(Registers *r) {
    // Number 0 becomes the largest unsigned value and fails the same test as a number above 4.
    const unsigned index = pop_word(r) - 1;
    return index < FCB_COUNT ? fcbs[index] : NULL;
}

static OSErr release_fcb(Registers *r) {
    uint32_t *fcb = pop_fcb(r);
    if (fcb) memset(fcb, 0, FCB_SIZE);
    return fcb ? 0 : rfNumErr;
}

static OSErr resolve_fcb(Registers *r) {
    void **fcb = pop_pointer(r);
    return (*fcb = pop_fcb(r)) ? 0 : rfNumErr;
}

static OSErr index_fcb(Registers *r) {
    void **fcb = pop_pointer(r);
    int16_t *reference = pop_pointer(r);
    if (pop_pointer(r) != vcb) return nsvErr;
    // Goes on behind the number passed in, so a caller that starts with 0 and repeats the call
    // meets each open block once.
    while (++*reference <= FCB_COUNT) {
        *fcb = fcbs[*reference - 1];
        if (LONG_AT(*fcb)) return 0;
    }
    return fnOpnErr;
}

static OSErr adjust_eof(Registers *r) { return pop_fcb(r) ? 0 : rfNumErr; }

static OSErr allocate_vcb(Registers *r) {
    const uint16_t extra = pop_word(r);
    *(void **)pop_pointer(r) = allocate(VCB_SIZE + extra);
    WORD_AT(pop_pointer(r)) = VCB_SIZE;
    return 0;
}

static OSErr add_new_vcb(Registers *r) {
    vcb = pop_pointer(r);
    // VOLUME goes both to the caller and into the block, where mounted_volume reads it.
    WORD_AT(pop_pointer(r)) = WORD_AT(vcb + vcbVRefNum) = VOLUME;
    return pop_word(r) ? 0 : paramErr;
}

static OSErr dispose_vcb(Registers *r) {
    if (pop_pointer(r) != vcb) return nsvErr;
    vcb = NULL;
    return 0;
}

static OSErr allocate_wdcb(Registers *r) {
    uint8_t *pb = pop_pointer(r);
    // A volume here is what marks the one entry as open; a second allocation replaces the first.
    wdcb.vcb = vcb;
    wdcb.directory = LONG_AT(pb + ioWDDirID);
    wdcb.process = LONG_AT(pb + ioWDProcID);
    ((ParamBlock *)pb)->ioVRefNum = WORKING_DIRECTORY;
    return 0;
}

static bool is_working_directory(int16_t reference) { return wdcb.vcb && reference == WORKING_DIRECTORY; }

static OSErr check_wd_refnum(Registers *r) { return is_working_directory(pop_word(r)) ? 0 : rfNumErr; }

static OSErr release_wdcb(Registers *r) {
    if (!is_working_directory(pop_word(r))) return rfNumErr;
    wdcb.vcb = NULL;
    return 0;
}

// By its reference number, or as the first of a process.
static OSErr resolve_wdcb(Registers *r) {
    *(void **)pop_pointer(r) = &wdcb;
    const int16_t reference = pop_word(r), index = pop_word(r);
    const uint32_t process = pop_long(r);
    // Index 0 asks by reference number. Index 1 asks by process, and any higher index finds
    // nothing.
    if (index == 0) return is_working_directory(reference) ? 0 : rfNumErr;
    return wdcb.vcb && index == 1 && process == wdcb.process ? 0 : nsvErr;
}

static OSErr set_default_vol(Registers *r) {
    const int16_t reference = pop_word(r);
    const uint32_t directory = pop_long(r), hint = pop_long(r);
    if (hint != 0 || (reference != VOLUME && !is_working_directory(reference))) return nsvErr;
    default_directory = directory ? directory : wdcb.directory;
    return 0;
}

static OSErr get_default_vol(Registers *r) {
    LONG_AT((uint8_t *)pop_pointer(r) + ioWDDirID) = default_directory;
    return 0;
}

static OSErr parse_pathname(Registers *r) {
    const uint8_t *name = pop_pointer(r);
    WORD_AT(pop_pointer(r)) = volume_name_length(name);
    return name && name[0] ? 0 : bdNamErr;
}

static OSErr get_path_component(Registers *r) {
    struct {
        const uint8_t *name;
        uint16_t start, length;
        bool more, delimiter;
    } *parse = pop_pointer(r);
    // In "a:bc:d" a start of 2 stops at 4: length 2, with a delimiter and more to come. In "a:bc:"
    // the delimiter is there, but nothing follows.
    int end = parse->start;
    while (end < parse->name[0] && parse->name[1 + end] != ':') end++;
    parse->length = end - parse->start;
    parse->delimiter = end < parse->name[0];
    parse->more = end + 1 < parse->name[0];
    return 0;
}

static OSErr determine_vol(Registers *r) {
    enum { FULL_PATH_NAME = 1, BY_VOLUME = 2, BY_WORKING_DIRECTORY = 3, BY_DEFAULT = 5 };
    *(void **)pop_pointer(r) = vcb;
    WORD_AT(pop_pointer(r)) = VOLUME;
    WORD_AT(pop_pointer(r)) = 0;  // no more volumes match
    // A volume in the name wins over the reference number, which otherwise decides between working
    // directory, default and volume.
    uint16_t *status = pop_pointer(r);
    const ParamBlock *pb = pop_pointer(r);
    *status = volume_name_length(pb->ioNamePtr)     ? FULL_PATH_NAME
              : is_working_directory(pb->ioVRefNum) ? BY_WORKING_DIRECTORY
              : pb->ioVRefNum == 0                  ? BY_DEFAULT
                                                    : BY_VOLUME;
    return *status != BY_VOLUME || pb->ioVRefNum == VOLUME ? 0 : nsvErr;
}

static void utility(Registers *r) {
    static OSErr (*const routines[0x20])(Registers *) = {
        [0x00] = allocate_fcb,    [0x01] = release_fcb,     [0x04] = index_fcb,      [0x05] = resolve_fcb,
        [0x06] = allocate_vcb,    [0x07] = add_new_vcb,     [0x08] = dispose_vcb,    [0x0C] = allocate_wdcb,
        [0x0D] = release_wdcb,    [0x0E] = resolve_wdcb,    [0x10] = adjust_eof,     [0x11] = set_default_vol,
        [0x12] = get_default_vol, [0x13] = check_wd_refnum, [0x1B] = parse_pathname, [0x1C] = get_path_component,
        [0x1D] = determine_vol,
    };
    if (r->d[0] >= 0x20 || !routines[r->d[0]]) __builtin_trap();
    const OSErr result = routines[r->d[0]](r);
    // The result belongs right above the arguments, so each routine has to pop all of its own, on
    // failure too.
    WORD_AT(r->stack) = result;
}

static void start_file_system_manager(void) {
    install_trap(0xA1AD, gestalt);
    install_trap(0xA0AC, fsm_dispatch);
    install_trap(0xA260, hfs_dispatch);
    install_trap(0xA824, utility);
}
AT_STARTUP(start_file_system_manager);
