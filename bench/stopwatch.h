// How long something takes.
#pragma once

#include <chrono>

// Runs the action once and measures it on a clock that never steps back.
double microseconds(auto action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}
