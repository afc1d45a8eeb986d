// The classic ROM exists in one layout only, so every place is a fixed offset.
#include "m68k_stubs.h"
#include "rom_drivers.h"
#include "rom_image.h"

namespace {

// clang-format off
constexpr Edit CLASSIC_PATCHES[] = {
    // Start-up code that waits for hardware
    {0x01C40, {0x601E}},                            // bra.s $1C60
    {0x01C6C, {0x7C00}},                            // moveq #0,d6
    {0x00050, nops(2)},
    {0x0006A, nops(2)},
    {0x03364, nops(1)},
    {0x0011E, nops(2)},
    {0x00D5A, {0x601E}},                            // bra.s $0D7A

    {0x3F82A, Words{EOP_INSTALL_DRIVERS} + nops(3)},

    // Traps
    {0x0A2C0, {EOP_CLOCK_CHIP, JMP_A5}},
    {0x03880, adbop_patch},
    {0x1A95C, ins_time_stub},
    {0x1A96A, rmv_time_stub},
    {0x1A206, scsi_stub},

    // Every level-1 interrupt takes the way of the 60 Hz tick
    {0x02B3A, Words{0x5888, 0x5888} + nops(7)},     // addq.l #4,a0, twice
    {0x02BE8, interrupt_glue},
};
// clang-format on

}  // namespace

void patch_rom_classic() {
    for (const auto &[at, words] : CLASSIC_PATCHES) rom_put(at, words);
    place_driver_area(0x34680);
    place_serial_area(0x31BAE);
    place_prime_time(0x1A984);
    hook_resource_loading(0xE740);
    hook_put_scrap(0x12794);
}
