// A task that fires once, one that primes itself again, and one that is removed in time.
#include "firmware.h"

enum { _InsTime = 0xA058, _InsXTime = 0xA458, _RmvTime = 0xA059, _PrimeTime = 0xA05A, _Microseconds = 0xA193 };
enum { PERIOD_MS = 20, PERIODS = 5, AN_HOUR_MS = 3600000 };

// The Time Manager's own fields come first. The two counters follow them, where the handler
// reaches them through the same pointer.
typedef struct {
    QElem *qLink;
    volatile int16_t qType;
    Routine tmAddr;
    int32_t tmCount, tmWakeUp, tmReserved;
    volatile int runs;
    int runs_wanted;
} Task;

static void task_trap(uint16_t word, Task *task, int32_t time) {
    trap(word, &(Registers){.d[0] = time, .a[0] = (uint32_t)task});
}

static uint32_t microseconds(void) {
    Registers r = {};
    trap(_Microseconds, &r);
    // The low 32 bits of the count. Unsigned differences stay right when it wraps.
    return r.d[0];
}

static void run(Registers *r) {
    Task *task = (Task *)r->a[1];
    // A task without runs_wanted stops after one run. The periodic one primes itself four more
    // times after its first run.
    if (++task->runs < task->runs_wanted) task_trap(_PrimeTime, task, PERIOD_MS);
}

Result check_time_manager(void) {
    static Task once, periodic = {.runs_wanted = PERIODS}, removed;
    once.tmAddr = periodic.tmAddr = removed.tmAddr = routine_for(run);
    task_trap(_InsTime, &once, 0);
    task_trap(_InsXTime, &periodic, 0);
    task_trap(_InsTime, &removed, 0);

    const uint32_t start = microseconds();
    // A negative time is in microseconds, a positive one in milliseconds.
    task_trap(_PrimeTime, &once, -500);
    task_trap(_PrimeTime, &periodic, PERIOD_MS);
    task_trap(_PrimeTime, &removed, AN_HOUR_MS);
    EXPECT(EVENTUALLY(periodic.runs == PERIODS));
    EXPECT(microseconds() - start >= PERIODS * PERIOD_MS * 1000);
    EXPECT(once.runs == 1 && removed.runs == 0);

    task_trap(_RmvTime, &once, 0);
    task_trap(_RmvTime, &periodic, 0);
    task_trap(_RmvTime, &removed, 0);
    EXPECT(once.tmCount == 0);
    // RmvTime leaves the unused time in tmCount. An hour is too long for microseconds there, so it
    // is in milliseconds: at most 3599900, as 100 have passed, with a minute's slack below.
    EXPECT(removed.tmCount > AN_HOUR_MS - 60000 && removed.tmCount <= AN_HOUR_MS - PERIODS * PERIOD_MS);
    return PASSED;
}
