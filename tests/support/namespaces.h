// Tests that run again, in namespaces of their own.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// Runs the current test again in a process of its own, under `unshare` with these options, and takes over its result
// and its output. Where this user cannot make namespaces, the test is skipped.
void run_test_in_namespaces(const std::vector<std::string> &options, const std::vector<std::string> &environment,
                            std::chrono::seconds limit);

// A test that needs the host's monotonic clock to show at least `time` begins with `if (!clock_has_run(time)) return;`.
// On a host that started more recently, the call runs the whole test again in a time namespace whose clock is that far
// ahead, takes over its result and gives false.
bool clock_has_run(std::chrono::seconds time);
