/*
 * Runs the 60 Hz tick thread against a test Mac whose interrupt callback counts ticks, stalls the
 * thread once and stops it when it has caught up.
 */
#include "host/clock_threads.h"

#include <gtest/gtest.h>

#include "interrupts.h"
#include "support/test_mac.h"
#include "timer.h"

namespace {

TEST(TickThread, IsNeverEarlyMakesUpForAStallAndCountsSeconds) {
    TestMac mac;
    std::atomic<bool> active = true;
    int ticks = 0, first_second = 0;
    bool early = false;
    bigtime_t start = 0;
    mac.on_interrupt = [&] {
        if (InterruptFlags.exchange(0) == IRQSRC_1HZ) {
            // The one-second interrupt arrives before its tick is counted, so 60 finished ticks
            // give 61.
            if (!first_second) first_second = ticks + 1;
            return;
        }
        if (++ticks == 3) snooze(20 * TICK_PERIOD);
        const bigtime_t behind = system_time() - (start + ticks * TICK_PERIOD);
        early |= behind < 0;
        // A thread that slept by periods would stay twenty ticks behind for ever.
        if (first_second && behind < 10 * TICK_PERIOD) active = false;
    };

    Thread thread("60Hz", 120, [&] {
        start = system_time();
        tick_func(active);
    });
    EXPECT_TRUE(eventually([&] { return !active; }));
    // If the wait above timed out, the thread is still ticking and the join below would hang
    // without this.
    active = false;
    thread.wait_for_thread();

    EXPECT_FALSE(early);
    EXPECT_EQ(first_second, 61);
    EXPECT_NEAR(mac_lget(lowmem::Time), TimerDateTime(), 60);
}

}  // namespace
