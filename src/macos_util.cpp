/*
 * Bridges host code and Mac OS: walks and edits the Mac's linked queues, calls 68k traps with
 * chosen registers, and writes small pieces of 68k code and data into Mac memory. The trap
 * wrappers all go through call_trap, which takes a register set and returns it as the trap left
 * it. The remaining functions convert host values, such as times and disk image sizes, into the
 * Mac's terms.
 */
#include "macos_util.h"

#include <set>

#include "adb.h"
#include "m68k_code.h"
#include "mac_memory.h"
#include "macos_defs.h"

// No Mac has a queue this long, but a damaged one may run in a circle.
constexpr int LONGEST_QUEUE = 4096;

// A tail of zero stands for an empty queue; the element then goes into qHead instead of into a
// predecessor's link.
void EnqueueMac(uint32_t element, uint32_t queue) {
    mac_lput(element + qLink, 0);
    const uint32_t tail = mac_lget(queue + qTail);
    mac_lput(tail ? tail + qLink : queue + qHead, element);
    mac_lput(queue + qTail, element);
}

bool DequeueMac(uint32_t element, uint32_t queue) {
    uint32_t previous = 0, current = mac_lget(queue + qHead);
    for (int i = 0; current && i < LONGEST_QUEUE; ++i) {
        const uint32_t next = mac_lget(current + qLink);
        if (current == element) {
            mac_lput(previous ? previous + qLink : queue + qHead, next);
            // Removing the last element moves the tail back to its predecessor. With a sole
            // element that is 0, which EnqueueMac takes as an empty queue.
            if (!next) mac_lput(queue + qTail, previous);
            return true;
        }
        previous = current;
        current = next;
    }
    return false;
}

// Returns the lowest number from `number` upwards that no queued drive holds: with drives 1, 2 and
// 4, asking for 1 gives 3.
int FindFreeDriveNumber(int number) {
    constexpr uint32_t dQDrive = 6;

    std::set<int> taken;
    uint32_t drive = mac_lget(lowmem::DrvQHdr + qHead);
    for (int i = 0; drive && i < LONGEST_QUEUE; ++i) {
        taken.insert(mac_wget(drive + dQDrive));
        drive = mac_lget(drive + qLink);
    }
    while (taken.contains(number)) ++number;
    return number;
}

M68kRegisters call_trap(uint16_t trap, M68kRegisters r) {
    Execute68kTrap(trap, &r);
    return r;
}

uint32_t NewPtrSysClear(uint32_t size) { return call_trap(trap::NewPtrSysClear, {.d = {size}}).a[0]; }

void DisposePtr(uint32_t block) { call_trap(trap::DisposePtr, {.a = {block}}); }

void AddDrive(int16_t ref_num, int number, uint32_t status) {
    // D0 carries the drive number above the driver's reference number: drive 8 with reference -5
    // gives 0x0008FFFB. Without the cast to uint16_t, the sign of a negative reference would
    // overwrite the drive number.
    call_trap(trap::AddDrive, {.d = {uint32_t(number) << 16 | uint16_t(ref_num)}, .a = {status + dsQLink}});
}

void post_disk_event(int number) { call_trap(trap::PostEvent, {.d = {uint32_t(number)}, .a = {diskEvt}}); }

uint32_t mac_put_words(uint32_t address, std::span<const uint16_t> words) {
    for (const uint16_t word : words) {
        mac_wput(address, word);
        address += 2;
    }
    // The address behind the last word, so that a caller can go on writing there.
    return address;
}

// Fills in a deferred task that ends a driver's request through JIODone. Its code reads two
// adjacent longs from doneResult on, the result and then the device control entry, and neither is
// written here.
uint32_t build_done_task(uint32_t task) {
    // A deferred task starts with its parameter in A1.
    constexpr Words code = {
        0x2019,          // move.l  (a1)+,d0    result
        0x2251,          // movea.l (a1),a1     device control entry
        0x2078, 0x08FC,  // movea.l JIODone,a0
        JMP_A0,
    };
    mac_wput(task + qType, dtQType);
    mac_lput(task + dtAddr, task + doneCode);
    mac_lput(task + dtParam, task + doneResult);
    mac_put_words(task + doneCode, code);
    return task;
}

bool mac_os_is_up() { return mac_lget(lowmem::WarmStart) == fourcc("WLSC"); }

uint32_t TimeToMacTime(time_t t) {
    tm local;
    if (!localtime_r(&t, &local)) return 0;

    const int64_t year = local.tm_year + int64_t{1900};
    // Leap days before this year. A leap year's own day is left out because tm_yday counts it
    // already. For 1970 this gives 492 - 19 + 4 = 477, so 17 since 1904, and 24107 days in all.
    const int64_t a4 = year / 4 - (year % 4 == 0), a100 = a4 / 25, a400 = a100 / 4;
    constexpr int leap_days_before_1904 = 460;
    const int64_t days = 365 * (year - 1904) + (a4 - a100 + a400 - leap_days_before_1904) + local.tm_yday;
    return ((days * 24 + local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
}

int32_t DebugUtil(uint32_t selector) {
    enum { DebuggerGetMax, DebuggerEnter, DebuggerExit, DebuggerPoll };
    switch (selector) {
    // The highest selector that is answered, 3.
    case DebuggerGetMax: return DebuggerPoll;
    case DebuggerEnter:
    case DebuggerExit: return noErr;
    case DebuggerPoll: ADBInterrupt(); return noErr;
    default: return paramErr;
    }
}

void FileDiskLayout(int64_t size, const uint8_t * /*header*/, int64_t &start, int64_t &length) {
    // A 400 KB or 800 KB floppy with an 84-byte header in front and its sector tags behind.
    const bool tagged_floppy = size == 419284 || size == 838484;
    // In any other file, what exceeds whole sectors counts as a header in front: 1474644 bytes
    // give start 84 and length 1474560.
    start = tagged_floppy ? 84 : size % 512;
    length = (size - start) / 512 * 512;
}
