// The 60 Hz and 1 Hz interrupts. Reports the date and time.
#include "internal.h"

#define Time LONG_AT(0x020C)

Result check_clock(void) {
    // The host sets the time with every 61st tick.
    EXPECT(EVENTUALLY(Time != 0));
    report(0, Time);

    const uint16_t sr = interrupts_off();
    const uint32_t ticks = Ticks, vbls = vbl_calls;
    restore_interrupts(sr);
    EXPECT(ticks > 0 && ticks == vbls);
    return PASSED;
}
