// Walking the declaration ROM at the end of the ROM, and loading its drivers.
#include "internal.h"

enum { sRsrcType = 1, sRsrcDrvrDir = 4, sMacOS68020 = 2, END_OF_LIST = 0xFF };
enum { catDisplay = 3, catNetwork = 4 };

static uint8_t id_of(const uint32_t *entry) { return *entry >> 24; }
static const void *target_of(const uint32_t *entry) { return (const char *)entry + ((int32_t)(*entry << 8) >> 8); }

SlotList slot_directory(void) { return target_of((const uint32_t *)(ROM_END - 20)); }

const void *slot_find(SlotList list, uint8_t id) {
    for (; list && id_of(list) != END_OF_LIST; list++)
        if (id_of(list) == id) return target_of(list);
    return NULL;
}

static const uint32_t *directory_entry(uint16_t category) {
    for (SlotList entry = slot_directory(); id_of(entry) != END_OF_LIST; entry++)
        if (WORD_AT(slot_find(target_of(entry), sRsrcType)) == category) return entry;
    __builtin_trap();
}

SlotList slot_resource(uint16_t category) { return target_of(directory_entry(category)); }

// As Mac OS does, this runs the driver from a copy of just the bytes that its block claims.
static void load_driver(uint16_t category, int16_t driver) {
    const uint32_t *entry = directory_entry(category);
    const uint32_t *block = slot_find(slot_find(target_of(entry), sRsrcDrvrDir), sMacOS68020);
    const uint32_t size = block[0] - 4;
    install_driver(driver, memcpy(allocate(size), block + 1, size))->dCtlSlotId = id_of(entry);
}

void start_slot_drivers(void) {
    load_driver(catDisplay, VIDEO);
    load_driver(catNetwork, ETHERNET);
    open_driver(".Display_Video_Apple_Vantor");
}
