// The signals by which a terminal or a desktop asks a program to end: SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <atomic>
#include <functional>

#include "platform/descriptor.h"
#include "platform/thread.h"

// Made first in main, before any other thread: they all leave these signals to one that waits for them. It hands the
// first that comes to `first`, and one that comes again ends the process at once. One that the process ignores is
// left alone.
class EndSignals {
public:
    explicit EndSignals(std::function<void()> first);
    // Stops waiting. The signals stay blocked.
    ~EndSignals();

    // The first that came, or 0.
    int first_signal() const { return received; }

private:
    void watch(const std::function<void()> &first);

    Descriptor signals, stop;
    std::atomic<int> received = 0;
    Thread watcher;
};

// Ends the process by `signal`, as though nobody had caught it, so that whoever started it knows why it ended.
[[noreturn]] void end_by_signal(int signal);
