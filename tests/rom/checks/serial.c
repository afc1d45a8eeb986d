// Sends a megabyte through the modem port while the far end sends every byte back inverted. Then leaves reads waiting,
// for KillIO, Close and the shut-down to end.
#include "firmware.h"

enum { TOTAL = 1 << 20, PIECE = 1 << 16, kSERDHandshake = 14, abortErr = -27 };

// Static, because the driver still fills them in after start() has returned, and the last read
// outlives the check.
static ParamBlock input, output;

static bool start(ParamBlock *pb, uint16_t word, int16_t driver, uint8_t *buffer) {
    *pb = (ParamBlock){.ioRefNum = driver, .ioBuffer = buffer, .ioReqCount = PIECE};
    return device_call(word | ASYNC, pb) == 0;
}

static bool open_port(void) { return open_driver(".AOut") == 0 && open_driver(".AIn") == 0; }

Result check_serial(void) {
    if (!marked() || !open_port()) return SKIPPED;
    uint8_t no_handshake[8] = {0};
    EXPECT(control(A_OUT, 0, kSERDHandshake, no_handshake, sizeof no_handshake) == 0);

    uint8_t *sent = allocate(PIECE), *received = allocate(PIECE);
    for (uint32_t position = 0; position < TOTAL; position += PIECE) {
        // The top byte of a hash of the position, so that a repeated piece would not match: the
        // first piece starts with 0, the second with 0x79.
        for (uint32_t i = 0; i < PIECE; i++) sent[i] = (position + i) * 0x9E3779B1 >> 24;
        // The read goes first, so that it is waiting when the far end's first byte arrives.
        EXPECT(start(&input, _Read, A_IN, received) && start(&output, _Write, A_OUT, sent));
        EXPECT(EVENTUALLY(input.ioResult <= 0 && output.ioResult <= 0));
        EXPECT(input.ioResult == 0 && input.ioActCount == PIECE);
        EXPECT(output.ioResult == 0 && output.ioActCount == PIECE);
        for (uint32_t i = 0; i < PIECE; i++) EXPECT((received[i] ^ sent[i]) == 0xFF);
    }

    EXPECT(start(&input, _Read, A_IN, received) && !WITHIN(2, input.ioResult <= 0));
    EXPECT(device_call(_KillIO, &(ParamBlock){.ioRefNum = A_IN}) == 0 && input.ioResult == abortErr);

    EXPECT(start(&input, _Read, A_IN, received) && !WITHIN(2, input.ioResult <= 0));
    // Closing the output driver is what ends the input driver's read, so .AOut is closed while
    // that read still waits.
    EXPECT(close_driver(A_OUT) == 0 && input.ioResult == abortErr);
    EXPECT(close_driver(A_IN) == 0);

    EXPECT(open_port());
    // Nothing ends this read here, so its buffer is not released.
    EXPECT(start(&input, _Read, A_IN, received) && !WITHIN(2, input.ioResult <= 0));
    return PASSED;
}
