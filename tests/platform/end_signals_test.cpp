#include "platform/end_signals.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <csignal>

#include "support/scratch.h"

namespace {

// nohup sets the closed terminal's signal aside so that the program outlives the terminal: it must stay aside, and
// the signal that does come is the first. A process of its own, like the program's, has no thread that takes them.
TEST(EndSignals, LeavesASignalThatTheStarterIgnoresIgnored) {
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            const EndSignals signals([] {});
            kill(getpid(), SIGHUP);
            kill(getpid(), SIGTERM);
            eventually([&] { return signals.first_signal() != 0; });
            std::_Exit(signals.first_signal());
        },
        testing::ExitedWithCode(SIGTERM), "");
}

}  // namespace
