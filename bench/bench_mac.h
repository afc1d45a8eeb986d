// A bare 68030 Mac, for the one source file of a processor benchmark.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cpu_emulation.h"
#include "mac_memory.h"
#include "machine.h"
#include "main.h"

// Publishes zeroed RAM and ROM, owned by the object, through the emulator's globals and lets a
// caller copy a raw image into that RAM. The two hooks abort, so 68k code that reaches either one
// ends the run.
void EmulOp(uint16_t, M68kRegisters *) { std::abort(); }
void QuitEmulator(Stop) { std::abort(); }

// Ready for Init680x0.
class BenchMac {
public:
    BenchMac() {
        RAMBaseHost = ram.data();
        RAMSize = RAM_SIZE;
        ROMBaseHost = rom.data();
        ROMSize = ROM_SIZE;
        ROMVersion = ROM_VERSION_32;
        CPUType = 3;
    }

    // A short image is fine, as the read stops at its end. The address must lie below RAM_SIZE, or
    // the unsigned length wraps.
    void load(const std::string &image, uint32_t address) {
        std::ifstream file(image, std::ios::binary);
        if (!file) std::abort();
        file.read(reinterpret_cast<char *>(&ram[address]), RAM_SIZE - address);
    }

private:
    static constexpr uint32_t RAM_SIZE = 8 << 20, ROM_SIZE = 1 << 20;

    std::vector<uint8_t> ram = std::vector<uint8_t>(RAM_SIZE + AREA_SLACK);
    std::vector<uint8_t> rom = std::vector<uint8_t>(ROM_SIZE + AREA_SLACK);
};
