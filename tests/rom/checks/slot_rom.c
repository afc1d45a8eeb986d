// The declaration ROM as the Slot Manager would judge it.
#include "internal.h"

// The last 20 bytes of the ROM. This relies on longs being aligned to two bytes, which puts
// test_pattern at offset 14.
typedef struct {
    uint32_t directory, length, checksum;
    uint8_t revision, format;
    uint32_t test_pattern;
    uint8_t reserved, byte_lanes;
} FormatBlock;

enum { sRsrcName = 2, closErr = -24 };

static const FormatBlock *const format = (const FormatBlock *)ROM_END - 1;

static uint32_t checksum(void) {
    uint32_t sum = 0;
    for (const uint8_t *byte = ROM_END - format->length; byte < ROM_END; byte++) {
        // As an unsigned number, the distance of a byte before the field wraps round to a huge
        // one, so a single comparison picks out the four bytes.
        const bool in_checksum = (uint32_t)(byte - (const uint8_t *)&format->checksum) < 4;
        // Rotates left by one, then adds: 0x80000001 becomes 3 before the byte. The checksum's own
        // bytes count as 0 but still rotate the sum.
        sum = (sum << 1 | sum >> 31) + (in_checksum ? 0 : *byte);
    }
    return sum;
}

static bool is_named(uint16_t category, const char *name) {
    // The extra byte compares the closing null, so a longer name does not match.
    return !memcmp(slot_find(slot_resource(category), sRsrcName), name, strlen(name) + 1);
}

Result check_slot_rom(void) {
    EXPECT(format->test_pattern == 0x5A932BC7 && format->byte_lanes == 0x0F && format->format == 1);
    EXPECT(format->checksum == checksum());

    EXPECT(is_named(1, "Vantor Slot ROM"));
    EXPECT(is_named(3, "Display_Video_Apple_Vantor"));
    EXPECT(is_named(4, "Network_Ethernet_Apple_Vantor"));
    EXPECT(is_named(10, "CPU_68020"));

    // Close is the last thing in a driver: it only returns if the block's length covers the whole image.
    for (int16_t driver = VIDEO; driver >= ETHERNET; driver--) {
        const uint8_t *image = control_entry(driver)->dCtlDriver;
        EXPECT(LONG_AT(image - 8) == WORD_AT(image + 16) + 4u);
        Registers r = {};
        call((Routine)image + WORD_AT(image + 16), &r);
        EXPECT((OSErr)r.d[0] == closErr);
    }
    return PASSED;
}
