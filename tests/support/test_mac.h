// Real Mac memory with a scripted Mac OS in place of the processor, for testing a module on its own.
// It supplies Execute68k, Execute68kTrap, TriggerInterrupt and QuitEmulator.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_emulation.h"
#include "mac_memory.h"
#include "machine.h"
#include "macos_defs.h"
#include "main.h"
#include "support/scratch.h"

// What QuitEmulator throws.
struct EmulatorQuit {
    Stop reason;
};

class TestMac {
public:
    using Routine = std::function<void(M68kRegisters &)>;

    struct Call {
        uint32_t target;  // the trap word or the routine's address
        M68kRegisters registers;
    };

    static constexpr uint32_t UNMAPPED = 0x30000000;

    // A 68030 (or, with the classic ROM, a 68000) with a blank 1 MB ROM, scratch settings and "nogui" set.
    explicit TestMac(uint16_t rom_version = ROM_VERSION_32, uint32_t ram_size = 8 << 20);
    ~TestMac();

    // Cleared Mac memory. The built-in NewPtrSysClear draws on it too.
    uint32_t allocate(uint32_t size);
    // New Mac memory that holds these bytes.
    uint32_t place(std::string_view bytes);
    static std::string bytes(uint32_t address, uint32_t size);

    // The registers of each call of this trap or routine so far.
    std::vector<M68kRegisters> calls_of(uint32_t target) const;

    // By trap word or by address. A call of anything else is recorded and leaves the registers as they were.
    std::map<uint32_t, Routine> routines;
    std::vector<Call> calls;
    // Called by TriggerInterrupt, on the thread that raises the interrupt.
    std::function<void()> on_interrupt;
    Scratch scratch;

private:
    std::vector<uint8_t> ram, rom;
    uint32_t heap = 0x20000;
};
