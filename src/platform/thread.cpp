/*
 * Runs functions on named threads, each with a mailbox for message codes and an interrupt flag.
 * The Thread object and the running code share the mailbox, the latter through a thread_local
 * pointer, which is how snooze and receive_data find it without being told whose it is. Both wait
 * on the same condition variable, each for its own part of the mailbox.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <utility>

struct Thread::Mailbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<uint32_t> codes;
    bool interrupted = false;
};

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// Has no base class, so a body that catches std::exception lets it pass; one that catches
// everything would have to throw it on.
struct ThreadExit {};

thread_local std::shared_ptr<Thread::Mailbox> current_mailbox;

// A thread that is no Thread may sleep too; nobody can write to its mailbox.
Thread::Mailbox &own_mailbox() {
    if (!current_mailbox) current_mailbox = std::make_shared<Thread::Mailbox>();
    return *current_mailbox;
}

// Most users may only lower a priority, so a refusal is no error.
void request_priority(int priority) {
    constexpr int normal = 10, real_time = 100;
    if (priority >= real_time) {
        const sched_param lowest{.sched_priority = 1};
        pthread_setschedparam(pthread_self(), SCHED_RR, &lowest);
    } else if (priority != normal) {
        // Nice values run the other way: with the process at 0, priority 15 becomes -5. On Linux
        // this call affects the one thread whose id it gets.
        setpriority(PRIO_PROCESS, gettid(), getpriority(PRIO_PROCESS, getpid()) + normal - priority);
    }
}

}  // namespace

bigtime_t system_time() { return std::chrono::duration_cast<microseconds>(Clock::now().time_since_epoch()).count(); }

uint32_t real_time_clock() { return std::time(nullptr); }

bool snooze(bigtime_t duration) { return snooze_until(system_time() + duration); }

bool snooze_until(bigtime_t deadline) {
    Thread::Mailbox &mailbox = own_mailbox();
    std::unique_lock lock(mailbox.mutex);
    mailbox.changed.wait_until(lock, Clock::time_point(microseconds(deadline)), [&] { return mailbox.interrupted; });
    // Uses the flag up, so that one interrupt ends one sleep.
    return !std::exchange(mailbox.interrupted, false);
}

uint32_t receive_data() {
    Thread::Mailbox &mailbox = own_mailbox();
    std::unique_lock lock(mailbox.mutex);
    // An interrupt does not end this wait; its flag stays set for the next sleep.
    mailbox.changed.wait(lock, [&] { return !mailbox.codes.empty(); });
    const uint32_t code = mailbox.codes.front();
    mailbox.codes.pop_front();
    return code;
}

void exit_thread() { throw ThreadExit{}; }

Thread::Thread(std::string name, int priority, std::function<void()> body)
    : mailbox(std::make_shared<Mailbox>()),
      thread([name = std::move(name), priority, body = std::move(body), mailbox = mailbox] {
          // Linux refuses a longer name outright instead of cutting it.
          constexpr size_t longest_name = 15;
          pthread_setname_np(pthread_self(), name.substr(0, longest_name).c_str());
          request_priority(priority);
          current_mailbox = mailbox;
          try {
              body();
          } catch (const ThreadExit &) {
          }
      }) {}

Thread &Thread::operator=(Thread &&other) {
    // Assigning to a std::thread that is still joinable would terminate the program.
    wait_for_thread();
    mailbox = std::move(other.mailbox);
    thread = std::move(other.thread);
    return *this;
}

void Thread::send_data(uint32_t code) {
    if (!mailbox) return;
    const std::lock_guard lock(mailbox->mutex);
    mailbox->codes.push_back(code);
    // One wake-up is enough, since the owning thread alone waits here.
    mailbox->changed.notify_one();
}

void Thread::interrupt() {
    if (!mailbox) return;
    const std::lock_guard lock(mailbox->mutex);
    mailbox->interrupted = true;
    mailbox->changed.notify_one();
}

void Thread::wait_for_thread() {
    if (thread.joinable()) thread.join();
}
