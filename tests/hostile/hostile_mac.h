// A Mac that is out to harm its host. It runs on the real processor, and reaches the real drivers through EMUL_OPs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "cpu_emulation.h"
#include "emul_op.h"
#include "hostile/dice.h"

namespace hostile {

// processor.cpp

// What QuitEmulator throws. Vantor would end there; we go on, with whatever the unwinding has left half done.
struct Stopped {};

struct Figures {
    uint64_t calls, nested_calls, random_instructions, fatal_stops;
    std::array<uint64_t, 256> calls_of;  // by the opcode's low byte
};
inline Figures figures;
inline std::atomic<uint16_t> latest_call;

// Every register wild, and the stack pointer mostly good.
M68kRegisters wild_registers();
// Runs one EMUL_OP, also from inside another.
void call(uint16_t opcode, const M68kRegisters &r);
// Makes the call that is under way once more, from inside itself.
void repeat_call();
uint32_t some_interrupt_causes();
// From now on, the next instructions are made up just before they run.
void run_wild(uint32_t instructions);
void run_random_instructions();
// Resets the processor and runs `action`, cutting short any 68k code that goes on for too long.
void take_turn(void (*action)());

// mac_os.cpp

// Routines for the host to call back.
constexpr uint32_t ANY_ROUTINE = ROUTINES, PROTOCOL_HANDLER = ROUTINES + 4, INTERRUPT_HANDLER = ROUTINES + 8;

void forget_mac_os();
// Mends low memory, mostly, and settles the mood for the turn.
void prepare_mac_os();
// Stands in for Mac OS at this instruction. False when it is no trap that the host uses.
bool serve_trap(uint16_t trap);
uint32_t drive_of(int16_t driver);

// file_manager.cpp

void forget_files();
void serve_file_system_utility(uint32_t selector, uint32_t &stack);
void file_request();

// requests.cpp

// Opens the drivers in Mac OS's order.
void start_up();
// A few requests to one driver.
void some_requests();
// From inside a trap: as often as not to the driver that is waiting for it.
void nested_request();

}  // namespace hostile
