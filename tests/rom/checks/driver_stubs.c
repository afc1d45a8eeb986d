// The drivers are in the unit table, and their stubs end each kind of request as the Device Manager expects.
#include "internal.h"

enum { qErr = -1, closErr = -24 };

static volatile int completions;
static void completed(Registers *r) { completions += r->a[0] != 0; }

Result check_driver_stubs(void) {
    for (int16_t driver = A_IN; driver >= B_OUT; driver--) EXPECT(control_entry(driver)->dCtlQHdr.qFlags == 9);

    // The video driver refuses a read without asking the host.
    ParamBlock pb = {.ioRefNum = VIDEO, .ioCompletion = routine_for(completed)};
    EXPECT(device_call(_Read | ASYNC, &pb) == 0 && pb.ioResult == qErr && completions == 1);
    EXPECT(device_call(_Read | ASYNC | IMMEDIATE, &pb) == qErr && pb.ioResult == qErr && completions == 1);
    EXPECT(close_driver(VIDEO) == closErr);

    // ADBOp, talking to an address where no device is. It has failed unless it could call a completion routine.
    uint8_t buffer[9];
    uint32_t request[] = {(uint32_t)buffer, 0, 0};
    EXPECT(trap(0xA07C, &(Registers){.d[0] = 0xFC, .a[0] = (uint32_t)request}) == -1);
    request[1] = routine_for(completed);
    EXPECT(trap(0xA07C, &(Registers){.d[0] = 0xFC, .a[0] = (uint32_t)request}) == 0 && completions == 2);
    return PASSED;
}
