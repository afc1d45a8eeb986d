#include "timer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "cpu_emulation.h"
#include "mac_memory.h"
#include "macos_defs.h"

namespace {

// The task record, TMTask, and the bits of its qType
constexpr uint32_t tmAddr = 6, tmCount = 10, tmWakeUp = 14;
constexpr uint16_t taskActive = 0x8000, taskExtended = 0x4000, taskOwnBits = 0x1FFF;

struct Descriptor {
    uint32_t task;
    HostTime wakeup;
    bool in_use;
};

std::array<Descriptor, 64> desc;

Descriptor *find_descriptor(uint32_t tm) {
    const auto found = std::ranges::find_if(desc, [&](const Descriptor &d) { return d.in_use && d.task == tm; });
    return found == desc.end() ? nullptr : &*found;
}

HostTime now() {
    HostTime t;
    timer_current_time(t);
    return t;
}

// No deadline lies further off than this, however often a task adds to it.
constexpr HostTime never = std::numeric_limits<HostTime>::max() / 2;

void timer_add_time(HostTime &r, HostTime a, HostTime b) { r = std::min(a + b, never); }
void timer_sub_time(HostTime &r, HostTime a, HostTime b) { r = a - b; }
int timer_cmp_time(HostTime a, HostTime b) { return (a > b) - (a < b); }

// A Mac time counts milliseconds when it is positive and microseconds when it is negative.
HostTime timer_mac2host_time(int32_t time) { return time > 0 ? HostTime{time} * 1000 : -HostTime{time}; }

// Beyond the longest time that a Mac time can count, it tells the longest.
int32_t timer_host2mac_time(HostTime time) {
    constexpr HostTime longest = std::numeric_limits<int32_t>::max();
    if (time < 0) return 0;
    return time > longest ? std::min(time / 1000, longest) : -time;
}

bool is_active(uint32_t tm) { return mac_wget(tm + qType) & taskActive; }

void set_active(uint32_t tm, bool active) {
    mac_wput(tm + qType, (mac_wget(tm + qType) & ~taskActive) | (active ? taskActive : 0));
}

}  // namespace

void TimerInit() { TimerReset(); }

void TimerExit() {}

void TimerReset() { desc = {}; }

OSErr InsTime(uint32_t tm, uint16_t trap) {
    // Bit 10 of the trap word, which tells InsXTime from InsTime, lands on taskExtended.
    constexpr uint16_t trap_flags = 0x0600;
    mac_wput(tm + qType, (mac_wget(tm + qType) & taskOwnBits) | (trap & trap_flags) << 4);

    if (find_descriptor(tm)) {
        std::printf("WARNING: InsTime(): Task re-inserted\n");
    } else if (const auto free = std::ranges::find(desc, false, &Descriptor::in_use); free != desc.end()) {
        // An extended task may come back with tmWakeUp still set, and must not count from another task's deadline.
        if (free->task != tm) free->wakeup = now();
        free->task = tm;
        free->in_use = true;
    } else {
        std::printf("FATAL: InsTime(): No free Time Manager descriptor\n");
    }
    return noErr;
}

OSErr RmvTime(uint32_t tm) {
    Descriptor *d = find_descriptor(tm);
    if (!d) {
        std::printf("WARNING: RmvTime(%08x): Descriptor not found\n", tm);
        return noErr;
    }
    HostTime remaining = 0;
    if (is_active(tm)) timer_sub_time(remaining, d->wakeup, now());
    mac_lput(tm + tmCount, timer_host2mac_time(remaining));
    set_active(tm, false);
    d->in_use = false;
    return noErr;
}

OSErr PrimeTime(uint32_t tm, int32_t time) {
    Descriptor *d = find_descriptor(tm);
    if (!d) {
        std::printf("FATAL: PrimeTime(): Descriptor not found\n");
        return noErr;
    }

    // An extended task that has been primed before counts from its last deadline, and so keeps its rhythm.
    const bool extended = mac_wget(tm + qType) & taskExtended;
    const bool periodic = extended && mac_lget(tm + tmWakeUp) != 0;
    if (periodic && time == 0) std::printf("WARNING: Unsupported PrimeTime(0)\n");
    timer_add_time(d->wakeup, periodic ? d->wakeup : now(), timer_mac2host_time(time));

    constexpr uint32_t primed_before = 0x12345678;
    if (extended) mac_lput(tm + tmWakeUp, primed_before);
    set_active(tm, true);
    return noErr;
}

void TimerInterrupt() {
    const HostTime tick = now();
    for (const Descriptor &d : desc) {
        if (!d.in_use || !is_active(d.task) || timer_cmp_time(d.wakeup, tick) >= 0) continue;
        set_active(d.task, false);
        if (const uint32_t routine = mac_lget(d.task + tmAddr)) {
            M68kRegisters r{.a = {routine, d.task}};
            Execute68k(routine, &r);
        }
    }
}
