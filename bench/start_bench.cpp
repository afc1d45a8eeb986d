// What Vantor costs: the time from its launch to the Mac's first instruction, and the memory that it holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/virtual_display.h"
#include "system/test_rom.h"

namespace fs = std::filesystem;

namespace {

constexpr int RAM_MEGABYTES = 8;

// The first thing that this thread does is to run the ROM.
bool has_mac_thread(const fs::path &process) {
    std::error_code ended;
    return std::ranges::any_of(fs::directory_iterator(process / "task", ended),
                               [](const auto &task) { return read_file(task.path() / "comm") == "MacOS\n"; });
}

// 0 once the process has ended.
double peak_resident_megabytes(const fs::path &process) {
    const std::string status = read_file(process / "status"), field = "VmHWM:";
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::stod(status.substr(at + field.size())) / 1024;
}

}  // namespace

int main() {
    const VirtualDisplay display;
    std::vector<double> milliseconds;
    double resident = 0;
    for (int run = 0; run < 7; ++run) {
        TestRom mac;
        mac.give_scratch_media();
        mac.set("ramsize", std::to_string(RAM_MEGABYTES << 20));
        mac.environment.push_back("SDL_AUDIODRIVER=dummy");

        const auto launch = std::chrono::steady_clock::now();
        Process &vantor = mac.start();
        const fs::path process = "/proc/" + std::to_string(vantor.pid());
        if (!eventually([&] { return has_mac_thread(process); })) return 1;
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - launch;
        milliseconds.push_back(took.count());

        // The ROM shuts down after its checks.
        eventually([&] {
            resident = std::max(resident, peak_resident_megabytes(process));
            return !vantor.running();
        });
        if (!mac.shuts_down()) return 1;
    }
    std::ranges::sort(milliseconds);
    std::printf("launch to first instruction: %.0f ms (median of %zu)\n", milliseconds[milliseconds.size() / 2],
                milliseconds.size());
    std::printf("peak resident memory: %.0f MB with %d MB of Mac RAM\n", resident, RAM_MEGABYTES);
}
