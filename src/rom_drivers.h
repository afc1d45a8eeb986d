// What the patches of both ROM versions put into the image alike. Each call throws UnusableROM if it does not fit.
#pragma once

#include <cstdint>

void patch_rom_32();
void patch_rom_classic();

// The three block drivers, their icons and the GetResource hook, over the ROM's own floppy driver.
void place_driver_area(uint32_t offset);
// The four serial drivers, over the ROM's 'SERD' resource.
void place_serial_area(uint32_t offset);
// The PrimeTime stub, and behind it the two traps that the ROM lacks. An offset of 0 does without the three.
void place_prime_time(uint32_t offset);

// These two need the driver area.
void hook_resource_loading(uint32_t offset);
// An offset of 0 does without the hook.
void hook_put_scrap(uint32_t rom_put_scrap);
