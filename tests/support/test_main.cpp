#include <gmock/gmock.h>

#include <cstdlib>

#include "platform/window_server.h"
#include "support/scratch.h"

int main(int argc, char **argv) {
    testing::InitGoogleMock(&argc, argv);

    // No test may reach the desktop that it was started from. One that needs a real window makes a VirtualDisplay.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", true);
    setenv("QT_QPA_PLATFORM", "offscreen", true);
    setenv("SDL_AUDIODRIVER", "dummy", true);

    // Nor may one reach the user's settings, ports or drives, even if it makes no Scratch of its own.
    const Scratch scratch;

    int result = 1;
    serve_windows_while([&] { result = RUN_ALL_TESTS(); });
    return result;
}
