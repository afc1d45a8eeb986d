// A resource that is loaded through the hook comes back patched, and the patch runs.
#include "internal.h"

static const uint16_t boot_code[] = {
    0x4E71,  // nop
    0x2200,  // move.l  d0,d1
    0xE489,  // lsr.l   #2,d1
    0x9081,  // sub.l   d1,d0
    0x2240,  // movea.l d0,a1
    0x4E75,  // rts
};

static uint32_t boot_stack(int16_t id) {
    Registers r = {.d[0] = 400};
    call((Routine)load_resource('boot', id, boot_code, sizeof boot_code), &r);
    return r.a[1];
}

Result check_resources(void) {
    EXPECT(boot_stack(2) == 300);
    EXPECT(boot_stack(3) == MemTop / 4 * 3);
    return PASSED;
}
