/*
 * Drives the emulated Time Manager directly, without a running program. Tests install a task
 * record in the Mac's memory, prime it with a delay and then fire or remove it, and read the
 * outcome from the record or from the calls that TestMac has noted.
 */
#include "timer.h"

#include <gmock/gmock.h>

#include "support/test_mac.h"

namespace {

constexpr uint32_t tmAddr = 6, tmCount = 10, tmWakeUp = 14;
constexpr uint16_t InsTimeTrap = 0xA058, InsXTimeTrap = 0xA458;
constexpr uint32_t ROUTINE = 0x4000;

class TimeManager : public testing::Test {
protected:
    TimeManager() { TimerInit(); }

    uint32_t install(uint16_t trap = InsTimeTrap) {
        const uint32_t task = mac.allocate(22);
        // All bits set, so a test sees which ones change: 0x1FFF means the top three were cleared,
        // and 0x9FFF that the highest is set while the task is primed.
        mac_wput(task + qType, 0xFFFF);
        mac_lput(task + tmAddr, ROUTINE);
        InsTime(task, trap);
        return task;
    }

    TestMac mac;
};

TEST_F(TimeManager, OnlyADueTaskFiresAndOnlyOnce) {
    const uint32_t late = install(), due = install();
    // Positive delays are milliseconds, 50 minutes here, and negative ones microseconds.
    PrimeTime(late, 3'000'000);
    PrimeTime(due, -1);
    ASSERT_TRUE(eventually([&] { return TimerInterrupt(), !mac.calls.empty(); }));
    TimerInterrupt();

    ASSERT_EQ(mac.calls.size(), 1);
    EXPECT_EQ(mac.calls[0].registers.a[0], ROUTINE);
    EXPECT_EQ(mac.calls[0].registers.a[1], due);
    EXPECT_EQ(mac_wget(due + qType), 0x1FFF);
    EXPECT_EQ(mac_wget(late + qType), 0x9FFF);
    // A value that removal must overwrite with 0, as no time is left.
    mac_lput(due + tmCount, 5);
    RmvTime(due);
    EXPECT_EQ(mac_lget(due + tmCount), 0);
}

TEST_F(TimeManager, RemovalTellsTheTimeLeft) {
    const struct {
        const char *name;
        uint16_t trap;
        std::vector<int32_t> delays;
        int32_t left, tolerance;
    } cases[] = {
        {"milliseconds in, microseconds out", InsTimeTrap, {1'000'000}, -1'000'000'000, 60'000'000},
        {"microseconds both ways", InsTimeTrap, {-1'000'000'000}, -1'000'000'000, 60'000'000},
        {"too long for microseconds", InsTimeTrap, {2'400'000}, 2'400'000, 60'000},
        {"a plain task starts over", InsTimeTrap, {3'000'000, 3'000'000}, 3'000'000, 60'000},
        {"an extended task counts from its deadline", InsXTimeTrap, {3'000'000, 3'000'000}, 6'000'000, 60'000},
        {"past the longest Mac time", InsXTimeTrap, {0x7FFFFFFF, 0x7FFFFFFF}, 0x7FFFFFFF, 0},
    };
    // The tolerances are a minute in the unit of the result. 2400000 ms would be 2400000000
    // microseconds, beyond a signed 32-bit value, so it comes back in milliseconds. The last row
    // is capped at 0x7FFFFFFF, with a tolerance of 0 as its sum stays far beyond the cap.
    for (const auto &c : cases) {
        const uint32_t task = install(c.trap);
        for (const int32_t delay : c.delays) PrimeTime(task, delay);
        RmvTime(task);
        EXPECT_NEAR(int32_t(mac_lget(task + tmCount)), c.left, c.tolerance) << c.name;
        EXPECT_EQ(mac_wget(task + qType), c.trap == InsXTimeTrap ? 0x5FFF : 0x1FFF) << c.name;
    }
}

TEST_F(TimeManager, AnExtendedTaskThatComesBackCountsFromNoDeadlineButItsOwn) {
    const auto run = [](uint32_t task) {
        InsTime(task, InsXTimeTrap);
        PrimeTime(task, 3'000'000);
        RmvTime(task);
        return mac_lget(task + tmCount);
    };
    const uint32_t one = mac.allocate(22), other = mac.allocate(22);
    EXPECT_NEAR(run(one), 3'000'000, 60'000);
    EXPECT_NEAR(run(one), 6'000'000, 60'000);
    // With the deadline of one copied in, other must still start from now and get 3000000 instead
    // of a sum.
    mac_lput(other + tmWakeUp, mac_lget(one + tmWakeUp));
    EXPECT_NEAR(run(other), 3'000'000, 60'000);
}

TEST_F(TimeManager, TheTableHolds64TasksUntilAReset) {
    const uint32_t first = install();
    EXPECT_EQ(output_of([&] {
                  InsTime(first, InsTimeTrap);
                  // Counts from 1 because first already holds a place, and inserting it again took
                  // no second one.
                  for (int i = 1; i < 64; ++i) install();
              }),
              "WARNING: InsTime(): Task re-inserted\n");
    EXPECT_EQ(output_of([&] { install(); }), "FATAL: InsTime(): No free Time Manager descriptor\n");
    TimerReset();
    EXPECT_EQ(output_of([&] { PrimeTime(first, 1); }), "FATAL: PrimeTime(): Descriptor not found\n");
}

}  // namespace
