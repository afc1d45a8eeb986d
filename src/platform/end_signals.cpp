#include "platform/end_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

// A signal that whoever started us ignores stays ignored, as nohup and a script's background job expect: blocked, it
// would wait for us instead.
sigset_t end_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

EndSignals::EndSignals(std::function<void()> first) {
    const sigset_t set = end_signals();
    signals = Descriptor(signalfd(-1, &set, SFD_CLOEXEC));
    stop = Descriptor(eventfd(0, EFD_CLOEXEC));
    // Without both the signals keep their usual meaning, which ends the program at once.
    if (!signals || !stop) return;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher = Thread("Signal Watcher", 10, [this, first = std::move(first)] { watch(first); });
}

EndSignals::~EndSignals() {
    if (stop) eventfd_write(stop.get(), 1);
    watcher.wait_for_thread();
}

void EndSignals::watch(const std::function<void()> &first) {
    pollfd waits[] = {{.fd = signals.get(), .events = POLLIN}, {.fd = stop.get(), .events = POLLIN}};
    // Only one that has come before is a request made again: the service manager follows its SIGTERM with a SIGHUP
    // at once, as one request.
    uint64_t seen = 0;
    while (TEMP_FAILURE_RETRY(poll(waits, std::size(waits), -1)) > 0 && !(waits[1].revents & POLLIN)) {
        signalfd_siginfo info;
        if (read(signals.get(), &info, sizeof info) != sizeof info) continue;
        const int signal = info.ssi_signo;
        const uint64_t bit = uint64_t{1} << signal;
        if (seen & bit) end_by_signal(signal);
        const bool first_one = seen == 0;
        seen |= bit;
        if (!first_one) continue;
        received = signal;
        first();
    }
}

void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}
