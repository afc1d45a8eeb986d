// The Time Manager, and the Mac's clocks.
#pragma once

#include <cstdint>

void TimerInit();
void TimerExit();
void TimerReset();
void TimerInterrupt();

int16_t InsTime(uint32_t tm, uint16_t trap);
int16_t RmvTime(uint32_t tm);
int16_t PrimeTime(uint32_t tm, int32_t time);

void Microseconds(uint32_t &hi, uint32_t &lo);
uint32_t TimerDateTime();

// Supplied by the host: its monotonic clock, in microseconds.
using HostTime = int64_t;
void timer_current_time(HostTime &t);
