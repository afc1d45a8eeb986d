/*
 * Keeps warping the pointer one pixel along a row over its own X connection, reads that row back
 * after each step and times the changes. Five intervals are collected and sorted, and their median
 * is the result.
 */
#include "system/refresh_meter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int WIDTH = 300;
constexpr size_t INTERVALS = 5;

std::string read_row(Display *display, Window window, int y) {
    XImage *image = XGetImage(display, window, 0, y, WIDTH, 1, AllPlanes, ZPixmap);
    const std::string row(image->data, image->bytes_per_line);
    XDestroyImage(image);
    return row;
}

}  // namespace

double ticks_between_refreshes(const std::string &window_id, int y) {
    using Clock = std::chrono::steady_clock;
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    const Window window = std::stoul(window_id);

    std::vector<std::chrono::duration<double, std::ratio<1, 60>>> intervals;
    std::string shown = read_row(display.get(), window, y);
    Clock::time_point last_change = Clock::now();
    for (int x = 0; intervals.size() < INTERVALS; x = (x + 1) % WIDTH) {
        XWarpPointer(display.get(), None, window, 0, 0, 0, 0, x, y);
        const std::string row = read_row(display.get(), window, y);
        const auto now = Clock::now();
        // The first interval runs from the start of the measurement rather than from a change, so
        // it may be short; the median of five outvotes it.
        if (std::exchange(shown, row) != row) intervals.push_back(now - std::exchange(last_change, now));
        // A change has just set last_change to now, so this ends only a standstill of over a
        // second.
        if (now - last_change > 1s) return 0;
        std::this_thread::sleep_for(2ms);
    }
    std::ranges::sort(intervals);
    return intervals[INTERVALS / 2].count();
}
