// What listing a shared folder by index costs for each entry, in a small folder and in a large one, and what moving a
// folder of a few hundred items costs.

#include <chrono>
#include <cstdio>
#include <filesystem>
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

// A move looks through all that the folder holds, for links that it would re-aim.
double microseconds_per_move(SharedFolderMac &mac) {
    constexpr int FOLDERS = 20, FILES = 15, MOVES = 1000;
    for (int folder = 0; folder < FOLDERS; ++folder) {
        const auto inner = mac.folder / "tree" / ("folder " + std::to_string(folder));
        for (int file = 0; file < FILES; ++file) write_file(inner / ("file " + std::to_string(file)), "");
        std::filesystem::create_symlink("file 0", inner / "link");
    }
    std::filesystem::create_directory(mac.folder / "other");

    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        mac.restart_vantor();
        const uint32_t other = mac.id_of("other");
        const double time = microseconds([&] {
            for (int move = 0; move < MOVES; move += 2) {
                if (mac.move("tree", other) != noErr || mac.move(":other:tree", SharedFolderMac::ROOT) != noErr) {
                    std::abort();
                }
                mac.calls.clear();
            }
        });
        best = std::min(best, time / MOVES);
    }
    std::printf("moving a folder of %d items: %.1f us each\n", FOLDERS * (FILES + 2), best);
    return best;
}

}  // namespace

int main() {
    SharedFolderMac mac;
    const double small = microseconds_per_entry(mac, SMALL);
    const double ratio = microseconds_per_entry(mac, LARGE) / small;
    std::printf("ratio %.2f (at most %.0f)\n", ratio, MAX_RATIO);
    microseconds_per_move(mac);
    return ratio > MAX_RATIO;
}
