// The Time Manager, and the Mac's clocks.
#pragma once

#include <cstdint>

#include "macos_defs.h"

void TimerInit();
void TimerExit();
void TimerReset();
void TimerInterrupt();

OSErr InsTime(uint32_t tm, uint16_t trap);
OSErr RmvTime(uint32_t tm);
OSErr PrimeTime(uint32_t tm, int32_t time);

void Microseconds(uint32_t &hi, uint32_t &lo);
uint32_t TimerDateTime();

// Supplied by the host: its monotonic clock, in microseconds.
using HostTime = int64_t;
void timer_current_time(HostTime &t);
