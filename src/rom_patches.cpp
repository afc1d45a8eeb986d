#include "rom_patches.h"

#include "emul_op.h"
#include "extfs.h"
#include "mac_memory.h"
#include "machine.h"
#include "main.h"
#include "rom_drivers.h"
#include "rom_image.h"

bool CheckROM() {
    ROMVersion = rom_word(romVersion);
    return ROMVersion == ROM_VERSION_CLASSIC || ROMVersion == ROM_VERSION_32;
}

bool PatchROM() try {
    if (PrintROMInfo) print_rom_info();

    switch (ROMVersion) {
    case ROM_VERSION_CLASSIC: patch_rom_classic(); break;
    case ROM_VERSION_32: patch_rom_32(); break;
    default: return false;
    }

    if (ROMBreakpoint) rom_put(ROMBreakpoint, {EOP_BREAKPOINT});
    FlushCodeCache(ROMBaseHost, ROMSize);
    return true;
} catch (const UnusableROM &) {
    return false;
}

void PatchAfterStartup() { InstallExtFS(); }
