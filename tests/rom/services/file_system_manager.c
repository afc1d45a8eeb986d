#include "file_system_manager.h"

enum { nsvErr = -35, bdNamErr = -37, tmfoErr = -42, paramErr = -50, rfNumErr = -51, gestaltUndefSelectorErr = -5551 };
enum { VOLUME = -2, VCB_SIZE = 178, FCB_SIZE = 94, FCB_COUNT = 4 };
enum { fileSystemFSID = 8, fileSystemCommProc = 116, compInterfMask = 132, compInterfProc = 136, vcbVRefNum = 78 };

static uint32_t descriptor;
static bool enabled;
static uint8_t *vcb;
static uint32_t fcbs[FCB_COUNT][FCB_SIZE / 4 + 1];  // a reference number is the index plus one

int16_t mounted_volume(void) { return vcb ? WORD_AT(vcb + vcbVRefNum) : 0; }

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
    if (enabled) invoke(LONG_AT(descriptor + fileSystemCommProc), &(Registers){}, &frame, sizeof frame);
    r->d[0] = frame.result ? frame.result : file_call(r->d[0], frame.pb);
}

// The utility routines. Each pops its arguments, the last one first.

static uint16_t pop_word(Registers *r) { return WORD_AT((r->stack += 2) - 2); }
static void *pop_pointer(Registers *r) { return (void *)LONG_AT((r->stack += 4) - 4); }

// Where the volume's name ends in a full path name; 0 in any other.
static int volume_name_length(const uint8_t *name) {
    for (int i = 0; name && i < name[0]; i++) {
        if (name[1 + i] == ':') return i;
    }
    return 0;
}

static OSErr allocate_fcb(Registers *r) {
    void **fcb = pop_pointer(r);
    int16_t *reference = pop_pointer(r);
    for (*reference = 1; *reference <= FCB_COUNT; ++*reference) {
        *fcb = fcbs[*reference - 1];
        if (!LONG_AT(*fcb)) return 0;
    }
    return tmfoErr;
}

static uint32_t *pop_fcb(Registers *r) {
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

static OSErr adjust_eof(Registers *r) { return pop_fcb(r) ? 0 : rfNumErr; }

static OSErr allocate_vcb(Registers *r) {
    const uint16_t extra = pop_word(r);
    *(void **)pop_pointer(r) = allocate(VCB_SIZE + extra);
    WORD_AT(pop_pointer(r)) = VCB_SIZE;
    return 0;
}

static OSErr add_new_vcb(Registers *r) {
    vcb = pop_pointer(r);
    WORD_AT(pop_pointer(r)) = WORD_AT(vcb + vcbVRefNum) = VOLUME;
    return pop_word(r) ? 0 : paramErr;
}

static OSErr dispose_vcb(Registers *r) {
    if (pop_pointer(r) != vcb) return nsvErr;
    vcb = NULL;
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
    int end = parse->start;
    while (end < parse->name[0] && parse->name[1 + end] != ':') end++;
    parse->length = end - parse->start;
    parse->delimiter = end < parse->name[0];
    parse->more = end + 1 < parse->name[0];
    return 0;
}

static OSErr determine_vol(Registers *r) {
    enum { FULL_PATH_NAME = 1, REFERENCE_NUMBER = 2 };
    *(void **)pop_pointer(r) = vcb;
    WORD_AT(pop_pointer(r)) = VOLUME;
    WORD_AT(pop_pointer(r)) = 0;  // no more volumes match
    uint16_t *status = pop_pointer(r);
    const ParamBlock *pb = pop_pointer(r);
    *status = volume_name_length(pb->ioNamePtr) ? FULL_PATH_NAME : REFERENCE_NUMBER;
    return *status == FULL_PATH_NAME || pb->ioVRefNum == VOLUME ? 0 : nsvErr;
}

static void utility(Registers *r) {
    static OSErr (*const routines[0x20])(Registers *) = {
        [0x00] = allocate_fcb,       [0x01] = release_fcb,   [0x05] = resolve_fcb, [0x06] = allocate_vcb,
        [0x07] = add_new_vcb,        [0x08] = dispose_vcb,   [0x10] = adjust_eof,  [0x1B] = parse_pathname,
        [0x1C] = get_path_component, [0x1D] = determine_vol,
    };
    if (r->d[0] >= 0x20 || !routines[r->d[0]]) __builtin_trap();
    const OSErr result = routines[r->d[0]](r);
    WORD_AT(r->stack) = result;
}

static void start_file_system_manager(void) {
    install_trap(0xA1AD, gestalt);
    install_trap(0xA0AC, fsm_dispatch);
    install_trap(0xA260, hfs_dispatch);
    install_trap(0xA824, utility);
}
AT_STARTUP(start_file_system_manager);
