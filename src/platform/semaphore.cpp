/*
 * Keeps a count under one mutex and lines up waiting threads as pointers to flags on their own
 * stacks, so that a release can pick the one to let through. Closing wakes the rest with nothing
 * granted.
 */
#include "platform/semaphore.h"

#include <chrono>

Semaphore::~Semaphore() {
    close();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return visitors == 0; });
}

bool Semaphore::acquire(std::optional<bigtime_t> timeout) {
    std::unique_lock lock(mutex);
    if (closed) return false;
    // A release goes straight to a waiter, so the count is above zero only while nobody waits.
    if (count > 0) {
        --count;
        return true;
    }

    bool granted = false;
    const auto settled = [&] { return granted || closed; };
    queue.push_back(&granted);
    ++visitors;
    if (timeout) {
        changed.wait_for(lock, std::chrono::microseconds(*timeout), settled);
    } else {
        changed.wait(lock, settled);
    }
    // After a timeout or a close the pointer is still queued and must go before the flag's stack
    // frame does; after a grant, release has popped it already.
    std::erase(queue, &granted);
    if (--visitors == 0 && closed) changed.notify_all();
    return granted;
}

void Semaphore::release() {
    const std::lock_guard lock(mutex);
    if (closed) return;
    if (queue.empty()) {
        ++count;
        return;
    }
    *queue.front() = true;
    queue.pop_front();
    changed.notify_all();
}

void Semaphore::close() {
    const std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
}
