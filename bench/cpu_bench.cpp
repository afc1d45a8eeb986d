// How fast the interpreter runs mix.s on a 68030, as a share of what bare_dispatch reaches on the same machine.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_mac.h"
#include "ortu_cpu/newcpu.h"
#include "stopwatch.h"

namespace {

constexpr uint32_t TURNS = 5'000'000, INSTRUCTIONS_PER_TURN = 21;
constexpr int ROUNDS = 5;

// Millions of instructions a second, at best.
double interpreter_rate() {
    double best = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // The image begins with the addresses of mix and leaf.
        M68kRegisters r = {.d = {0, 0, 0, 0, 0, 0, 0, TURNS},
                           .a = {0x20000, 0x21000, mac_lget(MIX_ADDRESS + 4), 0x22000, 0x20000, 0x21000}};
        const double took = microseconds([&] { Execute68k(mac_lget(MIX_ADDRESS), &r); });
        if (r.d[7] != 0 || r.d[0] != 1) std::abort();
        best = std::max(best, double{TURNS} * INSTRUCTIONS_PER_TURN / took);
    }
    return best;
}

double bare_rate() {
    double rate;
    FILE *yardstick = popen("'" BARE_DISPATCH "'", "r");
    if (!yardstick || std::fscanf(yardstick, "%lf", &rate) != 1) std::abort();
    pclose(yardstick);
    return rate;
}

}  // namespace

int main() {
    BenchMac mac;
    std::printf("building the tables: %.1f ms\n", microseconds(Init680x0) / 1000);
    m68k_reset();
    mac.load(MIX_IMAGE, MIX_ADDRESS);

    // By turns, so that a busy spell of the machine does not fall on one side alone.
    double interpreter = 0, bare = 0;
    for (int i = 0; i < 3; ++i) {
        interpreter = std::max(interpreter, interpreter_rate());
        bare = std::max(bare, bare_rate());
    }
    std::printf("interpreter: %.0f million instructions a second\n", interpreter);
    std::printf("bare dispatch: %.0f million a second\n", bare);
    std::printf("ratio: %.2f\n", interpreter / bare);
}
