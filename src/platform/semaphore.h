// A counting semaphore that is fair: a release goes to the longest waiter.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/thread.h"

class Semaphore {
public:
    Semaphore(std::string name, int32_t count) : name(std::move(name)), count(count) {}
    // Fails the waiters, and stays until they have left.
    ~Semaphore();

    // False once the semaphore is closed, or when the timeout has passed.
    bool acquire(std::optional<bigtime_t> timeout = {});
    void release();
    // Deletes the semaphore as far as other threads can tell: every acquire fails, the waiting ones too.
    void close();

    const std::string name;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<bool *> queue;  // each waiter's "granted" flag, oldest first
    int32_t count;
    int32_t visitors = 0;
    bool closed = false;
};
