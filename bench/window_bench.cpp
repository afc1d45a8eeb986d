// The share of one core that a 1024 x 768 window takes at 60 Hz. The X server's own share is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include "host/mac_window.h"
#include "platform/window_server.h"
#include "prefs.h"
#include "support/virtual_display.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr bigtime_t FRAME = 16666;

// The argument is the number of rows that change in every frame.
void refresh(benchmark::State &state) {
    std::vector<uint8_t> pixels(WIDTH * HEIGHT);
    ColorTable grays;
    for (int i = 0; i < 256; ++i) grays[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    auto *window = new MacWindow(WIDTH, HEIGHT, pixels.data());
    window->set_palette(grays);

    const std::clock_t cpu_start = std::clock();
    const bigtime_t start = system_time();
    uint8_t shade = 0;
    for (auto _ : state) {
        // Without the focus the window would drop to 5 Hz.
        window->PostMessage({.what = B_WINDOW_ACTIVATED, .active = true});
        std::fill_n(pixels.begin(), WIDTH * state.range(0), ++shade);
        snooze(FRAME);
    }
    state.counters["share_of_a_core"] =
        double(std::clock() - cpu_start) / CLOCKS_PER_SEC / (double(system_time() - start) / 1e6);
    window->Messenger().QuitAndWait();
}
BENCHMARK(refresh)->ArgName("changing_rows")->Arg(0)->Arg(32)->Arg(HEIGHT)->Iterations(180)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const VirtualDisplay display;
    bool measured = false;
    serve_windows_while([&] {
        PrefsAddInt32("frameskip", 1);
        measured = display_available() && benchmark::RunSpecifiedBenchmarks() > 0;
    });
    return measured ? 0 : 1;
}
