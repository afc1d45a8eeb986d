// What the parts of the firmware need of each other.
#pragma once

#include "firmware.h"

#define ROM ((const uint8_t *)0x40800000)
#define ROM_END (ROM + 0x100000)
#define MemTop LONG_AT(0x0108)

// The registers that the host's reset left.
typedef struct {
    uint32_t base_flags, feature_flags, configuration;
    const uint8_t *decoder, *machine;
    const uint32_t *boot_globals;
} ResetState;
extern ResetState reset_state;

extern volatile uint32_t vbl_calls;

// In places.S
extern const char rom_size_memory[], rom_cpu_type[], rom_time_loops[], rom_init_chips[], rom_install_drivers[],
    rom_load_resource[], rom_sony_driver[], rom_serd[], level_1_interrupt[];

void start_heap(void);
void start_traps(void);
void start_memory_manager(void);
void start_interrupts(void);
void start_device_manager(void);
void start_slot_drivers(void);
void start_console(void);

// Gives each open driver that wants it its accRun call.
void give_drivers_time(void);

typedef struct {
    const uint8_t *dCtlDriver;
    volatile uint16_t dCtlFlags;
    QHdr dCtlQHdr;
    uint32_t dCtlPosition, dCtlStorage;
    int16_t dCtlRefNum;
    uint32_t dCtlCurTicks, dCtlWindow;
    int16_t dCtlDelay, dCtlEMask, dCtlMenu;
    uint8_t dCtlSlot, dCtlSlotId;
    uint32_t dCtlDevBase, dCtlOwner;
    uint8_t dCtlExtDev;
} DCtlEntry;

DCtlEntry *install_driver(int16_t driver, const void *image);
// NULL for a driver that is not installed.
DCtlEntry *control_entry(int16_t driver);

enum { FIRST_GLYPH = ' ', GLYPH_WIDTH = 5, GLYPH_HEIGHT = 8, GLYPHS_PER_STRIP = 16 };
extern const char *const font[][GLYPH_HEIGHT];
