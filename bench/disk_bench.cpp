// 64 KB reads through the hard disk driver, against plain reads of the same cached file.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include "disk.h"
#include "platform/descriptor.h"
#include "prefs.h"
#include "stopwatch.h"
#include "support/test_mac.h"

namespace {

// Passes over a scratch image in READ_SIZE steps, once through DiskPrime and once through pread,
// both into the same buffer in Mac RAM. Each benchmark iteration adds one pass of either kind to
// its own total of seconds, and the totals become a rate and a ratio. The parameter block is
// filled once, since only the position changes between calls.
constexpr uint32_t IMAGE_SIZE = 32 << 20, READ_SIZE = 65536;

// In seconds.
double time_a_pass(const auto &read_at) {
    const auto pass = [&] {
        for (uint32_t position = 0; position < IMAGE_SIZE; position += READ_SIZE)
            if (!read_at(position)) throw std::runtime_error("a read failed");
    };
    return microseconds(pass) / 1e6;
}

void DiskPrimeAgainstPlainRead(benchmark::State &state) {
    TestMac mac;
    const std::string image = write_file(mac.scratch / "image", std::string(IMAGE_SIZE, 'x'));
    const Descriptor file(open(image.c_str(), O_RDONLY));
    const uint32_t pb = mac.allocate(80), dce = mac.allocate(40), buffer = mac.allocate(READ_SIZE);
    PrefsAddString("disk", image);
    DiskInit();
    DiskOpen(pb, dce);
    // The trap word of _Read; the driver tells a read from a write by it.
    mac_wput(pb + ioTrap, 0xA002);
    mac_wput(pb + ioVRefNum, 1);
    mac_lput(pb + ioBuffer, buffer);
    mac_lput(pb + ioReqCount, READ_SIZE);

    // The two take turns, so that other work on the machine slows both alike.
    double driver = 0, plain = 0;
    for (auto _ : state) {
        driver += time_a_pass([&](uint32_t position) {
            mac_lput(dce + dCtlPosition, position);
            return DiskPrime(pb, dce) == noErr;
        });
        plain += time_a_pass([&](uint32_t position) {
            return pread(file.get(), RAMBaseHost + buffer, READ_SIZE, position) == READ_SIZE;
        });
    }
    // Ten iterations with 0.5 s in the driver make 10 * 32 / 0.5 = 640 MB/s.
    state.counters["driver_MB/s"] = state.iterations() * (IMAGE_SIZE >> 20) / driver;
    state.counters["share_of_plain_read"] = plain / driver;
    DiskExit();
}

BENCHMARK(DiskPrimeAgainstPlainRead)->MinTime(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
