// The unit table, each driver's request queue, IODone and the drive queue.
#include "internal.h"

#define UTableBase LONG_AT(0x011C)
#define DrvQHdr ((QHdr *)0x0308)
#define JIODone LONG_AT(0x08FC)

enum { UNITS = 64 };
enum { drvrOpen = 8, drvrPrime = 10, drvrCtl = 12, drvrStatus = 14, drvrClose = 16, drvrName = 18 };
enum { dOpened = 0x0020, drvrActive = 0x0080, dNeedTime = 0x2000 };
enum { killCode = 1, accRun = 65, fsFromStart = 1 };
enum { badUnitErr = -21, abortErr = -27, notOpenErr = -28, fnfErr = -43, wPrErr = -44 };

static DCtlEntry **unit_table[UNITS];

DCtlEntry *control_entry(int16_t driver) {
    // A driver's number is the complement of its unit: -1 is unit 0 and -5 is unit 4. Zero and
    // positive numbers become large unsigned values, so one comparison turns them away too.
    const uint16_t unit = ~driver;
    return unit < UNITS && unit_table[unit] ? *unit_table[unit] : NULL;
}

// Like Mac OS, this only makes the entry. Pointing it at the driver is up to the caller.
static void driver_install(Registers *r) {
    DCtlEntry **handle = (DCtlEntry **)new_handle(sizeof **handle);
    (*handle)->dCtlRefNum = r->d[0];
    unit_table[~r->d[0] % UNITS] = handle;
    r->a[0] = (uint32_t)handle;
    r->d[0] = 0;
}

DCtlEntry *install_driver(int16_t driver, const void *image) {
    trap(0xA03D, &(Registers){.d[0] = driver});
    DCtlEntry *dce = control_entry(driver);
    dce->dCtlDriver = image;
    dce->dCtlFlags = WORD_AT(image);
    return dce;
}

// Looks up the routine's offset from the start of the image in the header word at `entry`. The
// driver gets the request in A0 and its control entry in A1, and its answer is the low word of D0.
static OSErr call_driver(DCtlEntry *dce, int entry, ParamBlock *pb) {
    Registers r = {.a[0] = (uint32_t)pb, .a[1] = (uint32_t)dce};
    call((Routine)dce->dCtlDriver + WORD_AT(dce->dCtlDriver + entry), &r);
    return r.d[0];
}

// A trap word without its flags.
static uint16_t plain(uint16_t word) { return word & 0xF0FF; }

static OSErr start_request(DCtlEntry *dce, ParamBlock *pb) {
    if (plain(pb->ioTrap) == _Control) return call_driver(dce, drvrCtl, pb);
    if (plain(pb->ioTrap) == _Status) return call_driver(dce, drvrStatus, pb);
    if (pb->ioPosMode == fsFromStart) dce->dCtlPosition = pb->ioPosOffset;
    return call_driver(dce, drvrPrime, pb);
}

// Starts the request at the head of the queue unless one is under way. It stays in the queue until
// finish_request removes it. Testing and setting drvrActive with interrupts off keeps an interrupt
// that ends in io_done from starting the same request twice.
static void start_next_request(DCtlEntry *dce) {
    const uint16_t sr = interrupts_off();
    ParamBlock *pb = dce->dCtlFlags & drvrActive ? NULL : (ParamBlock *)dce->dCtlQHdr.qHead;
    if (pb) dce->dCtlFlags |= drvrActive;
    restore_interrupts(sr);
    if (pb) start_request(dce, pb);
}

static bool finish_request(DCtlEntry *dce, OSErr result) {
    const uint16_t sr = interrupts_off();
    // The request leaves the queue before its result is set: a caller waiting in serve may return,
    // and its block on the stack vanish, as soon as ioResult is no longer positive.
    ParamBlock *pb = dequeue_first(&dce->dCtlQHdr);
    dce->dCtlFlags &= ~drvrActive;
    restore_interrupts(sr);
    if (!pb) return false;
    pb->ioResult = result;
    if (pb->ioCompletion) call(pb->ioCompletion, &(Registers){.d[0] = result, .a[0] = (uint32_t)pb});
    return true;
}

static void io_done(Registers *r) {
    DCtlEntry *dce = (DCtlEntry *)r->a[1];
    if (control_entry(dce->dCtlRefNum) != dce) __builtin_trap();
    finish_request(dce, r->d[0]);
    // A completion routine may already have started another request. Then drvrActive is set and
    // this does nothing.
    start_next_request(dce);
}

static void abort_requests(DCtlEntry *dce) {
    while (finish_request(dce, abortErr)) continue;
}

static OSErr open_by_name(ParamBlock *pb) {
    for (int16_t driver = -1; driver >= -UNITS; driver--) {
        DCtlEntry *dce = control_entry(driver);
        // Length byte and text are compared together, 6 bytes for ".ENET", so a name that is only
        // the beginning of another does not match.
        if (!dce || memcmp(dce->dCtlDriver + drvrName, pb->ioNamePtr, 1 + pb->ioNamePtr[0])) continue;
        pb->ioRefNum = dce->dCtlRefNum;
        const OSErr result = dce->dCtlFlags & dOpened ? 0 : call_driver(dce, drvrOpen, pb);
        if (!result) dce->dCtlFlags |= dOpened;
        return result;
    }
    return fnfErr;
}

static OSErr close_now(DCtlEntry *dce, ParamBlock *pb) {
    const OSErr result = call_driver(dce, drvrClose, pb);
    if (result) return result;
    // Cleared before the queue is emptied, so that a completion routine which asks for more gets
    // notOpenErr.
    dce->dCtlFlags &= ~dOpened;
    abort_requests(dce);
    return 0;
}

static OSErr kill_io(DCtlEntry *dce, ParamBlock *pb) {
    pb->csCode = killCode;
    const OSErr result = call_driver(dce, drvrCtl, pb);
    if (!result) abort_requests(dce);
    return result;
}

// Leaves ioResult to IODone when the request is queued.
static OSErr serve(ParamBlock *pb) {
    // An asynchronous write, 0xA403, is compared as 0xA003.
    const uint16_t kind = plain(pb->ioTrap);
    if (kind == _Open) return pb->ioResult = open_by_name(pb);

    DCtlEntry *dce = control_entry(pb->ioRefNum);
    if (!dce) return pb->ioResult = badUnitErr;
    if (!(dce->dCtlFlags & dOpened)) return pb->ioResult = notOpenErr;
    if (kind == _Write && !marked()) return pb->ioResult = wPrErr;
    if (kind == _Close) return pb->ioResult = close_now(dce, pb);
    if (kind == _KillIO) return pb->ioResult = kill_io(dce, pb);
    // Immediate calls go around the queue, even while another request is active, and the driver's
    // return value is the answer.
    if (pb->ioTrap & IMMEDIATE) return start_request(dce, pb);

    enqueue(pb, &dce->dCtlQHdr);
    start_next_request(dce);
    // The 0 only says that the request was accepted; the outcome appears in ioResult.
    if (pb->ioTrap & ASYNC) return 0;
    while (pb->ioResult > 0) idle();
    return pb->ioResult;
}

static void device_trap(Registers *r) {
    ParamBlock *pb = (ParamBlock *)r->a[0];
    pb->ioTrap = r->d[1];
    pb->ioResult = 1;
    // finish_request calls whatever is here, and a synchronous caller need not have filled it in.
    if (!(pb->ioTrap & ASYNC)) pb->ioCompletion = 0;
    r->d[0] = serve(pb);
}

OSErr device_call(uint16_t word, ParamBlock *pb) { return trap(word, &(Registers){.a[0] = (uint32_t)pb}); }

OSErr open_driver(const char *name) {
    uint8_t pascal_name[32] = {strlen(name)};
    memcpy(pascal_name + 1, name, pascal_name[0]);
    return device_call(_Open, &(ParamBlock){.ioNamePtr = pascal_name});
}

OSErr close_driver(int16_t driver) { return device_call(_Close, &(ParamBlock){.ioRefNum = driver}); }

OSErr transfer(uint16_t read_or_write, int16_t driver, int16_t drive, uint32_t position, void *buffer, uint32_t size) {
    ParamBlock pb = {.ioVRefNum = drive, .ioRefNum = driver, .ioBuffer = buffer, .ioReqCount = size};
    pb.ioPosMode = fsFromStart;
    pb.ioPosOffset = position;
    return device_call(read_or_write, &pb);
}

// `size` may be at most 22, the room in csParam. The parameters are copied back even after an
// error.
static OSErr coded_call(uint16_t word, int16_t driver, int16_t drive, int16_t code, void *parameters, size_t size) {
    ParamBlock pb = {.ioVRefNum = drive, .ioRefNum = driver, .csCode = code};
    memcpy(pb.csParam, parameters, size);
    const OSErr result = device_call(word, &pb);
    memcpy(parameters, pb.csParam, size);
    return result;
}

OSErr control(int16_t driver, int16_t drive, int16_t code, void *parameters, size_t size) {
    return coded_call(_Control, driver, drive, code, parameters, size);
}

OSErr status(int16_t driver, int16_t drive, int16_t code, void *parameters, size_t size) {
    return coded_call(_Status, driver, drive, code, parameters, size);
}

void give_drivers_time(void) {
    for (int16_t driver = -1; driver >= -UNITS; driver--) {
        const DCtlEntry *dce = control_entry(driver);
        // serve refuses this call for a driver that is not open, and that answer is dropped. With
        // size 0 the NULL is not read.
        if (dce && dce->dCtlFlags & dNeedTime) coded_call(_Control | IMMEDIATE, driver, 0, accRun, NULL, 0);
    }
}

static void add_drive(Registers *r) {
    DrvQEl *drive = (DrvQEl *)r->a[0];
    // D0 carries both numbers: 0x0003FFFB is drive 3 of driver -5.
    drive->dQDrive = r->d[0] >> 16;
    drive->dQRefNum = r->d[0];
    enqueue(drive, DrvQHdr);
    r->d[0] = 0;
}

// The index counts down only at drives that match, so it is the position among this driver's
// drives and not in the whole queue.
DrvQEl *find_drive(int16_t driver, int index) {
    for (DrvQEl *drive = (DrvQEl *)DrvQHdr->qHead; drive; drive = (DrvQEl *)drive->qLink)
        if (drive->dQRefNum == driver && drive->dQFSID == 0 && index-- == 0) return drive;
    return NULL;
}

void start_device_manager(void) {
    UTableBase = (uint32_t)unit_table;
    JIODone = routine_for(io_done);
    for (uint16_t word = _Open; word <= _KillIO; word++) install_trap(word, device_trap);
    install_trap(0xA03D, driver_install);
    install_trap(0xA04E, add_drive);
}
