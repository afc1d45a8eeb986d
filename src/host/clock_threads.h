// The two threads that work by the clock. Each runs while its flag is set.
#pragma once

#include <atomic>

#include "platform/thread.h"

constexpr bigtime_t TICK_PERIOD = 16625;

// The 60 Hz and 1 Hz interrupts.
void tick_func(const std::atomic<bool> &active);

// Saves the parameter RAM once a minute if it has changed.
void xpram_func(const std::atomic<bool> &active);
