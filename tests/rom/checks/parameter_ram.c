// Reads what the host has put there, and with the mark counts the runs. Reports the count.
#include "firmware.h"

Result check_parameter_ram(void) {
    EXPECT(pram_read(0x56) == 0x51 && pram_read(0x57) == 0x5A);  // the main display's board
    if (!marked()) return PASSED;

    const uint8_t count = pram_read(PRAM_BOOT_COUNT) + 1;
    pram_write(PRAM_BOOT_COUNT, count);
    EXPECT(pram_read(PRAM_BOOT_COUNT) == count);
    report(0, count);
    return PASSED;
}
