// What listing a shared folder by index costs for each entry, in a small folder and in a large one.

#include <chrono>
#include <cstdio>
#include <thread>

#include "stopwatch.h"
#include "support/shared_folder_mac.h"

namespace {

constexpr int SMALL = 100, LARGE = 10000;
constexpr double MAX_RATIO = 3;

// The best of several rounds, each with a fresh catalog and the same number of calls.
double microseconds_per_entry(SharedFolderMac &mac, int entries) {
    const std::string name = std::to_string(entries);
    for (int i = 0; i < entries; ++i) write_file(mac.folder / name / ("file " + std::to_string(i) + ".txt"), "");
    // A folder that has only just changed is read anew for every call.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        mac.restart_vantor();
        const uint32_t directory = mac.id_of(name);
        const double time = microseconds([&] {
            for (int call = 0; call < LARGE; ++call) {
                if (mac.get_entry(call % entries + 1, directory) != noErr) std::abort();
                mac.calls.clear();
            }
        });
        best = std::min(best, time / LARGE);
    }
    std::printf("%5d entries: %.1f us each\n", entries, best);
    return best;
}

}  // namespace

int main() {
    SharedFolderMac mac;
    const double small = microseconds_per_entry(mac, SMALL);
    const double ratio = microseconds_per_entry(mac, LARGE) / small;
    std::printf("ratio %.2f (at most %.0f)\n", ratio, MAX_RATIO);
    return ratio > MAX_RATIO;
}
