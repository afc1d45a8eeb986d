// Reads what the host has put there, and with the mark counts the runs. Reports the count, the main display's record
// and the boot device.
#include "firmware.h"

static uint32_t pram_long(uint8_t address) {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) value = value << 8 | pram_read(address + i);
    return value;
}

Result check_parameter_ram(void) {
    EXPECT(pram_read(0x56) == 0x51 && pram_read(0x57) == 0x5A);  // the main display's board
    if (!marked()) return PASSED;

    const uint8_t count = pram_read(PRAM_BOOT_COUNT) + 1;
    pram_write(PRAM_BOOT_COUNT, count);
    EXPECT(pram_read(PRAM_BOOT_COUNT) == count);
    report(0, count);
    report(1, pram_long(0x56));
    report(2, pram_long(0x78));
    return PASSED;
}
