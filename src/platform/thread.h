// Threads, their messages, and the clocks that they sleep by.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using bigtime_t = int64_t;  // microseconds

// The monotonic clock.
bigtime_t system_time();
// Seconds since 1970.
uint32_t real_time_clock();

// Each returns false when Thread::interrupt broke the sleep off.
bool snooze(bigtime_t duration);
bool snooze_until(bigtime_t deadline);

// Waits for the next code sent to the calling thread.
uint32_t receive_data();

// Unwinds the calling thread, which must be a Thread.
[[noreturn]] void exit_thread();

class Thread {
public:
    struct Mailbox;

    Thread() = default;
    // Starts at once. Priority 10 is normal and 100 and up is real time, as far as Linux grants it.
    Thread(std::string name, int priority, std::function<void()> body);
    Thread(Thread &&) = default;
    Thread &operator=(Thread &&other);
    ~Thread() { wait_for_thread(); }

    // True from the start until it has been waited for.
    explicit operator bool() const { return thread.joinable(); }

    // These do nothing to a thread that was never started.
    void send_data(uint32_t code);
    // Breaks off the thread's sleep, or its next one if it is awake.
    void interrupt();
    void wait_for_thread();

private:
    std::shared_ptr<Mailbox> mailbox;
    std::thread thread;
};
