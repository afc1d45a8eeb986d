/*
 * Drives windows the way a user would, through command-line tools run as child processes. The
 * constructor starts Xvfb, then openbox on the display number that Xvfb printed; the other methods
 * call xdotool and import, which find that server through DISPLAY. Window ids travel as the text
 * that xdotool prints, and an empty string means that no window was found.
 */
#include "support/virtual_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/scratch.h"

namespace {

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

// Empty when the command fails, as xdotool does for a window that is not there (yet).
std::string attempt(const std::vector<std::string> &command) {
    Process process(command);
    return process.wait() == 0 ? process.output() : "";
}

// xdotool takes the name as a regular expression that may match any part of a title. Special
// characters are escaped and the ends anchored, so "A.b" is sought as ^A\.b$ and does not find
// "A.b 2". Of several matches the first counts.
std::string find_window(const std::string &title) {
    std::string pattern = "^";
    for (const char c : title) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return first_line(attempt({"xdotool", "search", "--onlyvisible", "--name", pattern + '$'}));
}

}  // namespace

uint32_t Screenshot::pixel(int x, int y) const {
    // Three bytes a pixel, row by row: with a width of 1280, pixel (2, 1) begins at (1280 + 2) * 3
    // = 3846. at() throws past the end of the picture.
    const size_t at = (size_t(y) * width + x) * 3;
    return uint8_t(rgb.at(at)) << 16 | uint8_t(rgb.at(at + 1)) << 8 | uint8_t(rgb.at(at + 2));
}

// The server picks a free display number and prints it once it is listening; its complaints are kept out of the way.
VirtualDisplay::VirtualDisplay(const std::string &size)
    : server({"sh", "-c", "exec Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 " + size + "x24 2>/dev/null"}) {
    if (!server.wait_for_output("\n")) throw std::runtime_error("Xvfb did not start");
    // Must come before openbox starts, as a child takes over the environment of that moment.
    setenv("DISPLAY", (":" + first_line(server.output())).c_str(), true);
    setenv("QT_QPA_PLATFORM", "xcb", true);

    window_manager.emplace(std::vector<std::string>{"openbox", "--sm-disable", "--startup", "echo managing"});
    if (!window_manager->wait_for_output("managing")) throw std::runtime_error("openbox did not start");
}

VirtualDisplay::~VirtualDisplay() {
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", true);
}

std::string VirtualDisplay::focus_window(const std::string &title) const {
    std::string window;
    // Activation is a request that the window manager carries out in its own time, so each round
    // searches, asks and checks again.
    const bool focused = eventually([&] {
        window = find_window(title);
        if (window.empty()) return false;
        attempt({"xdotool", "windowactivate", window});
        return first_line(attempt({"xdotool", "getwindowfocus"})) == window;
    });
    return focused ? window : "";
}

bool VirtualDisplay::has_window(const std::string &title) const { return !find_window(title).empty(); }

std::string VirtualDisplay::xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "xdotool");
    return run(arguments);
}

void VirtualDisplay::choose_from_menu(const std::string &window, int bar_top,
                                      const std::vector<std::string> &keys) const {
    xdotool({"mousemove", "--window", window, "20", std::to_string(bar_top + 10), "click", "1"});
    for (const std::string &key : keys) xdotool({"key", key});
}

Screenshot VirtualDisplay::screenshot(const std::string &window) const {
    const std::string image = run({"import", "-silent", "-window", window, "-depth", "8", "ppm:-"});
    Screenshot shot;
    std::string magic;
    std::istringstream(image.substr(0, 32)) >> magic >> shot.width >> shot.height;
    // The pixels are counted from the end, so the length of the header does not matter.
    shot.rgb = image.substr(image.size() - size_t(shot.width) * shot.height * 3);
    return shot;
}

VirtualDisplay &lasting_display() {
    // A child ends with the thread that started it, and the tests' thread ends before Qt does.
    static std::optional<VirtualDisplay> display;
    static std::once_flag started;
    std::call_once(started, [] {
        std::promise<void> ready;
        std::future<void> waiting = ready.get_future();
        std::thread([ready = std::move(ready)]() mutable {
            display.emplace();
            ready.set_value();
            for (;;) pause();
        }).detach();
        // Later callers are held up in call_once as well, so none sees the display before it is
        // up.
        waiting.wait();
    });
    return *display;
}
