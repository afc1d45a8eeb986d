// The keyboard and the mouse answer through the ADBOp trap.
#include "firmware.h"

enum { _ADBOp = 0xA07C, KEYBOARD = 0x20, MOUSE = 0x30, NOBODY = 0x50, TALK_3 = 0x0F };

static const uint8_t *ask(uint8_t command) {
    static uint8_t buffer[9];
    void *block[3] = {buffer};
    trap(_ADBOp, &(Registers){.d[0] = command, .a[0] = (uint32_t)block});
    return buffer;
}

Result check_adb(void) {
    EXPECT(ask(KEYBOARD | TALK_3)[2] == 5);
    EXPECT(ask(MOUSE | TALK_3)[2] == 1);
    EXPECT(ask(NOBODY | TALK_3)[0] == 0);
    return PASSED;
}
