// What the test ROM offers its checks.
//
// A check is one file, checks/NAME.c, that defines `Result check_NAME(void)`. The checks run in the order of their
// names, with interrupts on. A stand-in for a further piece of Mac OS is one file in services/. The build finds both.
//
// The ROM may be run on somebody's real settings: unless marked() is true, a check must change nothing on a disk, in
// the shared folder, at a port or on the network.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "controls.h"

#define BYTE_AT(address) (*(volatile uint8_t *)(address))
#define WORD_AT(address) (*(volatile uint16_t *)(address))
#define LONG_AT(address) (*(volatile uint32_t *)(address))

typedef int16_t OSErr;

// Checks

typedef uint16_t Result;  // PASSED, SKIPPED, or what EXPECT returns

#define EXPECT(condition)                           \
    do {                                            \
        if (!(condition)) return FAILED | __LINE__; \
    } while (0)

bool marked(void);
uint32_t argument(int index);            // 0 to 3; 0 unless a test has set it
void report(int index, uint32_t value);  // 0 to 3
uint8_t pram_read(uint8_t address);
void pram_write(uint8_t address, uint8_t value);  // does nothing without the mark
_Noreturn void shut_down(void);

// Runs a `void function(void)` once, before the drivers are installed and with interrupts still off.
#define AT_STARTUP(function) HOOK(".startup_hooks", function)
// Runs it after each interrupt once the checks are done, when the ROM stays up.
#define WHILE_IDLE(function) HOOK(".idle_hooks", function)
#define HOOK(list, function) static void (*const function##_hook)(void) __attribute__((section(list), used)) = function

// Time and interrupts

#define Ticks LONG_AT(0x016A)

// Sleeps until an interrupt, unless one has come since the last call.
void idle(void);

// True as soon as the condition holds. The limit is generous: it only ends a check that has already failed.
#define EVENTUALLY(condition) WITHIN(30 * 60, condition)
#define WITHIN(ticks, condition)                                            \
    ({                                                                      \
        const uint32_t start_ = Ticks;                                      \
        bool holds_;                                                        \
        while (!(holds_ = (condition)) && Ticks - start_ < (ticks)) idle(); \
        holds_;                                                             \
    })

static inline uint16_t interrupts_off(void) {
    uint16_t sr;
    __asm__ volatile("move.w %%sr,%0; ori.w #0x0700,%%sr" : "=d"(sr) : : "memory");
    return sr;
}
static inline void restore_interrupts(uint16_t sr) { __asm__ volatile("move.w %0,%%sr" : : "d"(sr) : "memory", "cc"); }

// Calling 68k code, and being called by it

typedef uint32_t Routine;  // the address of code with one of Mac OS's calling conventions

typedef struct {
    uint32_t d[8], a[7];
    uint8_t *stack;  // in a Handler: the last argument. Move it up over the arguments that the routine pops.
} Registers;

void call(Routine routine, Registers *r);
OSErr trap(uint16_t word, Registers *r);  // gives the low word of D0

// For stack-based routines and Toolbox traps. The frame is the stack as the routine is to find it: the last argument
// first and the result last. The result is copied back.
void invoke(Routine routine, Registers *r, void *frame, size_t size);
void invoke_trap(uint16_t word, Registers *r, void *frame, size_t size);

// C code behind a Routine: a completion routine, a task, a protocol handler or a trap (whose word is then in D1, if
// it is an OS trap). An OS trap that nobody has installed answers -4; such a Toolbox trap ends the run.
typedef void Handler(Registers *r);
Routine routine_for(Handler *handler);
void install_trap(uint16_t word, Handler *handler);

// Memory. NewPtr, DisposePtr, NewHandle and HLock draw on the same heap.

void *allocate(size_t size);  // cleared, or NULL
void release(void *block);
void **new_handle(size_t size);

// A copy of the data that has come through the ROM's resource loading, and so through the host's patches.
void *load_resource(uint32_t type, int16_t id, const void *data, size_t size);

void *memcpy(void *destination, const void *source, size_t size);
void *memset(void *destination, int value, size_t size);
int memcmp(const void *left, const void *right, size_t size);
size_t strlen(const char *text);

// Queues and events. Deferred tasks, in the queue at 0x0D92, run at the end of each interrupt.

typedef struct QElem {
    struct QElem *qLink;
} QElem;

typedef struct {
    uint16_t qFlags;
    QElem *volatile qHead, *volatile qTail;
} QHdr;

void enqueue(void *element, QHdr *queue);
void *dequeue_first(QHdr *queue);  // NULL when it is empty

// How often PostEvent has been called with these. A disk-inserted event is 7 and the drive number.
int events_posted(uint16_t what, uint32_t message);

// The Device Manager. The block drivers and the video driver are open, and have had their accRun; the serial
// drivers and ".ENET" are installed.

enum { _Open = 0xA000, _Close, _Read, _Write, _Control, _Status, _KillIO, IMMEDIATE = 0x200, ASYNC = 0x400 };
enum { SONY = -5, A_IN = -6, A_OUT = -7, B_IN = -8, B_OUT = -9, VIDEO = -49, ETHERNET = -50, CDROM = -62, DISK = -63 };

typedef struct {
    QElem *qLink;
    uint16_t qType, ioTrap;
    uint32_t ioCmdAddr;
    Routine ioCompletion;
    volatile OSErr ioResult;  // 1 until IODone
    const uint8_t *ioNamePtr;
    int16_t ioVRefNum, ioRefNum;
    union {
        struct {
            uint16_t ioPermssn;
            uint32_t ioMisc;
            void *ioBuffer;
            uint32_t ioReqCount;
            volatile uint32_t ioActCount;
            uint16_t ioPosMode;  // 1: from the start, at ioPosOffset
            uint32_t ioPosOffset, ioWPosOffsetLow;
        };
        struct {
            int16_t csCode;
            uint8_t csParam[22];
        };
    };
} ParamBlock;

// One of the traps above, with ASYNC or IMMEDIATE or neither. Without the mark, _Write is refused.
OSErr device_call(uint16_t word, ParamBlock *pb);

// The usual synchronous calls. The first `size` bytes of csParam come from `parameters` and go back there.
OSErr open_driver(const char *name);
OSErr close_driver(int16_t driver);
OSErr transfer(uint16_t read_or_write, int16_t driver, int16_t drive, uint32_t position, void *buffer, uint32_t size);
OSErr control(int16_t driver, int16_t drive, int16_t code, void *parameters, size_t size);
OSErr status(int16_t driver, int16_t drive, int16_t code, void *parameters, size_t size);

typedef struct {
    QElem *qLink;
    int16_t qType, dQDrive, dQRefNum, dQFSID;
    uint16_t dQDrvSz, dQDrvSz2;
} DrvQEl;

// A driver's drives in the drive queue, from index 0; NULL behind the last. The shared folder's drive, which
// borrows the hard disk driver's number, does not count.
DrvQEl *find_drive(int16_t driver, int index);

// The slot ROM

typedef const uint32_t *SlotList;

SlotList slot_directory(void);
// What the entry with this ID refers to, or NULL.
const void *slot_find(SlotList list, uint8_t id);
// The sResource of this category: 1 board, 3 display, 4 network, 10 processor.
SlotList slot_resource(uint16_t category);

// The screen

typedef struct {
    uint8_t *base;
    int width, height, row_bytes, depth;  // all 0 without a screen
} Screen;
extern Screen screen;

typedef enum { PAPER, INK, GREEN, RED, GREY } Colour;
enum { CELL_WIDTH = 6, CELL_HEIGHT = 12 };

void fill_rectangle(int left, int top, int width, int height, Colour colour);
void draw_character(int left, int top, char character, Colour colour);

// Text runs down the screen; '\n' starts a new line.
void print(Colour colour, const char *text);
void print_number(Colour colour, uint32_t number);
