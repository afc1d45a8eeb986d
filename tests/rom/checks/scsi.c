// The SCSI Manager's trap finds its arguments and leaves its result on the stack. No device is spoken to.
#include "firmware.h"

enum { _SCSIDispatch = 0xA815, scsiGet = 1, scsiSelect = 2, scsiStat = 10, BUS_BUSY = 0x40, OWN_ID = 7, scCommErr = 2 };

static uint16_t without_arguments(uint16_t selector) {
    uint16_t frame[] = {selector, 0xEEEE};
    invoke_trap(_SCSIDispatch, &(Registers){}, frame, sizeof frame);
    return frame[1];
}

Result check_scsi(void) {
    EXPECT(without_arguments(scsiGet) == 0);
    EXPECT(without_arguments(scsiStat) == BUS_BUSY);
    uint16_t frame[] = {scsiSelect, OWN_ID, 0xEEEE};
    invoke_trap(_SCSIDispatch, &(Registers){}, frame, sizeof frame);
    EXPECT(frame[2] == scCommErr);
    EXPECT(without_arguments(scsiStat) == 0);
    return PASSED;
}
