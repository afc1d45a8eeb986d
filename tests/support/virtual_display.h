// An X server of the test's own, with a window manager, and a user's hands and eyes on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

struct Screenshot {
    int width = 0, height = 0;
    std::string rgb;

    uint32_t pixel(int x, int y) const;  // 0xRRGGBB
};

class VirtualDisplay {
public:
    // Sets DISPLAY for this process and its children.
    explicit VirtualDisplay(const std::string &size = "1280x1024");
    ~VirtualDisplay();

    // Waits for a visible window with exactly this title, gives it the focus and returns its id. Empty if none comes.
    std::string focus_window(const std::string &title) const;
    bool has_window(const std::string &title) const;

    std::string xdotool(std::vector<std::string> arguments) const;
    // Opens the first menu of a bar that begins at this height, and walks it with the keys.
    void choose_from_menu(const std::string &window, int bar_top, const std::vector<std::string> &keys) const;
    Screenshot screenshot(const std::string &window = "root") const;

private:
    Process server;
    std::optional<Process> window_manager;
};

// For a test that opens windows in its own process. Qt ends a process whose display goes away, so this one stays.
VirtualDisplay &lasting_display();
