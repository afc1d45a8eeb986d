// Frames both ways through .ENET, read as a protocol handler reads them.
#include "ethernet_roles.h"
#include "firmware.h"

enum { ENetDelMulti = 245, ENetAddMulti, ENetAttachPH, ENetDetachPH, ENetWrite, ENetGetInfo = 252 };
// With the kind byte in front this makes 1500, the most that an Ethernet frame carries.
enum { MAX_BODY = 1499 };

typedef struct {
    uint8_t to[6], from[6];
    uint16_t type;
} Header;

// Packed, so the pointer sits at offset 2 and an entry is six bytes, both in a control call's
// parameters and in the list for ENetWrite.
typedef struct __attribute__((packed)) {
    uint16_t word;
    const void *pointer;
} Entry;

static struct {
    Header header;
    uint8_t kind, body[MAX_BODY];
    int size;
} inbox;
// The handler sets inbox_full and the main code clears it; while it is set, the handler leaves the
// inbox alone. Once set, misread stays set.
static volatile bool inbox_full, misread;

static OSErr ether_control(int16_t code, uint16_t type, const void *pointer, uint16_t size) {
    struct __attribute__((packed)) {
        Entry entry;
        uint16_t size;
    } parameters = {{type, pointer}, size};
    return control(ETHERNET, 0, code, &parameters, sizeof parameters);
}

// Through ReadPacket or ReadRest. The rubbish above the count is the handler's to keep there.
static int16_t read_with(Routine routine, Registers *r, void *buffer, uint16_t size) {
    r->a[3] = (uint32_t)buffer;
    r->d[3] = 0xBAD00000 | size;
    call(routine, r);
    // The low word of D3, signed: the room left in the buffer, or minus the bytes that did not
    // fit.
    return r->d[3];
}

// Called by the driver for each frame of the test's type. A frame that is empty, or finds the
// inbox full, is dropped by a ReadRest of 0 bytes, which must return -length.
static void protocol_handler(Registers *given) {
    Registers r = *given;
    const Routine read_packet = r.a[4], read_rest = r.a[4] + 2;
    const int16_t length = r.d[1];
    if (inbox_full || length == 0) {
        misread |= read_with(read_rest, &r, NULL, 0) != -length;
        return;
    }
    // A3 points just past the 14 bytes of the header, so index -1 is the header itself.
    inbox.header = ((const Header *)r.a[3])[-1];
    inbox.size = length - 1;
    // ReadPacket takes the kind and leaves the rest; ReadRest must come last, as it ends the
    // frame. A length of 61 gives a size of 60 and leaves 1439 of the 1499 bytes unused.
    misread |= read_with(read_packet, &r, &inbox.kind, 1) != 0;
    misread |= read_with(read_rest, &r, inbox.body, MAX_BODY) != MAX_BODY - inbox.size;
    inbox_full = true;
}

static OSErr send(const uint8_t *to, uint8_t kind, const void *body, uint16_t size) {
    Header header = {.type = TEST_ETHER_TYPE};
    memcpy(header.to, to, sizeof header.to);
    // An entry of length 0 ends the list. With a size of 0 the body's own entry does so, and only
    // the kind follows the header.
    const Entry pieces[] = {{sizeof header, &header}, {1, &kind}, {size, body}, {}};
    return ether_control(ENetWrite, 0, pieces, 0);
}

static Result babble(const uint8_t *to) {
    for (const uint32_t start = Ticks; Ticks - start < 60; idle())
        for (int i = 0; i < 20; i++) EXPECT(send(to, FRAME_REPLY, NULL, 0) == 0);
    return PASSED;
}

static Result answer(void) {
    // The inbox is released only after the answer, because the answer is sent out of it.
    for (;; inbox_full = false) {
        EXPECT(EVENTUALLY(inbox_full) && !misread);
        switch (inbox.kind) {
        case FRAME_ECHO: EXPECT(send(inbox.header.from, FRAME_REPLY, inbox.body, inbox.size) == 0); break;
        case FRAME_JOIN: EXPECT(control(ETHERNET, 0, ENetAddMulti, inbox.body, 6) == 0); break;
        case FRAME_LEAVE: EXPECT(control(ETHERNET, 0, ENetDelMulti, inbox.body, 6) == 0); break;
        case FRAME_BABBLE: return babble(inbox.header.from);
        case FRAME_QUIT: return PASSED;
        }
    }
}

// Tries again and again: the other Mac may not be listening yet, or still be busy with the last frame.
static bool echoed(const uint8_t *to, const uint8_t *body, int size) {
    for (int attempt = 0; attempt < 300; attempt++) {
        inbox_full = false;
        if (send(to, FRAME_ECHO, body, size) != 0) return false;
        // A late reply to an earlier frame of another size counts as a miss, and the frame is sent
        // again.
        if (WITHIN(6, inbox_full) && inbox.size == size) return !memcmp(inbox.body, body, size);
    }
    return false;
}

static Result call_out(void) {
    static const uint8_t everybody[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static const uint8_t appletalk_nodes[] = {0x09, 0x00, 0x07, 0xFF, 0xFF, 0xFF};
    static uint8_t body[MAX_BODY];
    for (int i = 0; i < MAX_BODY; i++) body[i] = i % 251;

    EXPECT(echoed(everybody, body, 50));
    // One byte longer than the last body, so a late echo of that one cannot pass for this one.
    EXPECT(echoed(appletalk_nodes, body, 51));
    const Header other = inbox.header;
    report(1, LONG_AT(other.from + 2));
    for (int size = MAX_BODY; size > 0; size /= 2) EXPECT(echoed(other.from, body, size));
    // Nothing confirms a QUIT, so it is sent 30 times in case some are lost.
    for (int repeat = 0; repeat < 30; repeat++, idle()) EXPECT(send(other.from, FRAME_QUIT, NULL, 0) == 0);
    EXPECT(!misread);
    return PASSED;
}

Result check_ethernet(void) {
    uint8_t address[6];
    EXPECT(open_driver(".ENET") == 0);
    EXPECT(ether_control(ENetGetInfo, 0, address, sizeof address) == 0);
    report(0, LONG_AT(address + 2));
    if (!marked() || !argument(0) || !LONG_AT(address + 2)) return SKIPPED;

    EXPECT(ether_control(ENetAttachPH, TEST_ETHER_TYPE, (void *)routine_for(protocol_handler), 0) == 0);
    // The result is held back so that the handler is detached after a failure too.
    const Result result = argument(0) == ROLE_CALL ? call_out() : answer();
    EXPECT(ether_control(ENetDetachPH, TEST_ETHER_TYPE, NULL, 0) == 0);
    return result;
}
