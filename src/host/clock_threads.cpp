/*
 * One loop raises the tick interrupts and keeps the Mac's clock in low memory current; the other
 * compares snapshots of the parameter RAM. Both look at their flag between sleeps, so xpram_func
 * can take a minute to end.
 */
#include "host/clock_threads.h"

#include <utility>

#include "interrupts.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "timer.h"
#include "xpram.h"

void tick_func(const std::atomic<bool> &active) {
    // The deadlines are absolute: a late thread catches up, and the rate does not drift.
    bigtime_t deadline = system_time();
    for (int counter = 0; active;) {
        snooze_until(deadline += TICK_PERIOD);
        if (++counter > 60) {
            counter = 0;
            // Stored before the interrupt, so that its handler finds the new time.
            mac_lput(lowmem::Time, TimerDateTime());
            raise_interrupt(IRQSRC_1HZ);
        }
        raise_interrupt(IRQSRC_60HZ);
    }
}

void xpram_func(const std::atomic<bool> &active) {
    constexpr bigtime_t minute = 60'000'000;
    for (XPRAMImage saved = xpram_snapshot(); active;) {
        snooze(minute);
        const XPRAMImage now = xpram_snapshot();
        if (std::exchange(saved, now) != now) SaveXPRAM();
    }
}
