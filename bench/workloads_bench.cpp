// How many times longer compiled C takes on a 68030 with FPU than on the host itself.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench_mac.h"
#include "ortu_cpu/newcpu.h"
#include "stopwatch.h"

// Runs each workload in turn as a 68k image under Execute68k and as a native function, and keeps
// the fastest time of either. Every round compares the emulated D0 with the native result, and a
// mismatch ends the program with status 1.
uint32_t integer_workload();
uint32_t float_workload();

namespace {

constexpr int ROUNDS = 50;

struct Workload {
    const char *name;
    uint32_t (*native)();
};

constexpr Workload workloads[] = {{"integer_workload", integer_workload}, {"float_workload", float_workload}};

}  // namespace

int main() {
    BenchMac mac;
    FPUType = 1;
    Init680x0();
    m68k_reset();

    for (const Workload &workload : workloads) {
        // The name also picks the file, so "float_workload" loads float_workload.bin. Execution
        // starts at the first byte of the image, so the entry function must come first in it.
        mac.load(IMAGE_DIR "/" + std::string(workload.name) + ".bin", WORKLOAD_ADDRESS);
        double emulated = INFINITY, native = INFINITY;
        for (int round = 0; round < ROUNDS; ++round) {
            M68kRegisters r = {};
            uint32_t expected;
            emulated = std::min(emulated, microseconds([&] { Execute68k(WORKLOAD_ADDRESS, &r); }));
            native = std::min(native, microseconds([&] { expected = workload.native(); }));
            if (r.d[0] != expected) {
                std::printf("%s: emulated result %u, native %u\n", workload.name, r.d[0], expected);
                return 1;
            }
        }
        std::printf("%s: emulated %.0f us, native %.0f us, ratio %.1f\n", workload.name, emulated, native,
                    emulated / native);
    }
}
