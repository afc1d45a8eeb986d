#include "hostile/dice.h"

#include "mac_memory.h"

namespace hostile {
namespace {

uint64_t state;
uint32_t next_record = RECORDS;

uint32_t area_end() {
    const uint32_t frame_banks_end = MAC_FRAME_ADDRESS + frame_allocation_size(MacFrameSize) - AREA_SLACK;
    return pick({RAMSize, RAMSize, ROMBaseMac + ROMSize, MAC_FRAME_ADDRESS + MacFrameSize, frame_banks_end});
}

uint32_t against_an_end(uint32_t size) { return area_end() - size + pick({0, 0, 1, 2, below(size + 1)}); }

}  // namespace

void seed_dice(uint32_t seed, uint32_t turn) {
    state = uint64_t{seed} << 32 | turn;
    state ^= uint64_t{bits()} << 32;
    if (turn == 0) next_record = RECORDS;
}

uint32_t bits() {
    state += 0xB5AD4ECEDA1CE2A9;
    const uint64_t once = (state ^ state >> 32) * 0xD6E8C2A1F35B9D47;
    return (once ^ once >> 29) * 0xA3B195354A39B70D >> 32;
}

uint32_t edge_address() {
    const uint32_t edge = one_in(3) ? pick({0, ROMBaseMac, MAC_FRAME_ADDRESS, 0x1000000}) : area_end();
    return edge + pick({0, below(9) - 4, -below(64), -(1u << below(17))});
}

uint32_t wild() {
    switch (below(8)) {
    case 0: return bits();
    case 1: return below(pick({4, 20, 300}));
    case 2: return (1u << below(32)) + below(3) - 1;
    case 3: return -pick({below(8), 1u << below(32)});
    case 4: return next_record - below(256);
    case 5:
        return one_in(20) ? HEAP + below(0x1000)
                          : pick({below(ROUTINES), CONTROL_BLOCKS + below(0x800), below(RAMSize)});
    default: return edge_address();
    }
}

std::string wild_bytes(size_t size) {
    std::string bytes(size, 0);
    for (char &byte : bytes) byte = bits();
    return bytes;
}

uint32_t fill(uint32_t address, std::initializer_list<Field> fields) {
    for (const auto [offset, size, value] : fields)
        (size == 1 ? mac_bput : size == 2 ? mac_wput : mac_lput)(address + offset, mostly(value));
    return address;
}

uint32_t record(uint32_t size, std::initializer_list<Field> fields) {
    if (next_record + size > RECORDS_END) next_record = RECORDS;
    const uint32_t address = misbehaves() ? against_an_end(size) : next_record;
    next_record += size + size % 2;

    mac_blkfill(address, 0, size);
    if (misbehaves())
        for (uint32_t offset = 0; offset < size; offset += 2) mac_lput(address + offset, wild());
    return fill(address, fields);
}

uint32_t record_of(std::string_view bytes) {
    const uint32_t start = record(bytes.size());
    for (uint32_t address = start; const char byte : bytes) mac_bput(address++, byte);
    return start;
}

uint32_t buffer(uint32_t size) { return one_in(8) ? against_an_end(size) : BUFFERS + below(0x1000); }

}  // namespace hostile
