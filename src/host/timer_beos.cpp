// The host's clocks, as the Time Manager reads them.

#include "macos_util.h"
#include "platform/thread.h"
#include "timer.h"

void timer_current_time(HostTime &t) { t = system_time(); }

void Microseconds(uint32_t &hi, uint32_t &lo) {
    const uint64_t now = system_time();
    hi = now >> 32;
    lo = now;
}

uint32_t TimerDateTime() { return TimeToMacTime(std::time(nullptr)); }
