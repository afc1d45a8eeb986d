#include "rom_image.h"

#include "big_endian.h"
#include "mac_memory.h"

namespace {

// The entry at which the last search stopped, or 0 when it failed.
uint32_t rsrc_ptr;

// The trap table lists the Toolbox traps, then the OS traps.
constexpr uint16_t TRAP_RANGES[] = {0xA800, 0xA000};
constexpr int TRAPS_PER_RANGE = 1024;

// By its first byte an entry says that the trap has no code, gives its offset, or steps on from the trap before.
constexpr uint8_t NO_CODE = 0x80, ABSOLUTE = 0xFF, SHORT_STEP = 0x80;

uint32_t inside_rom(uint32_t offset) {
    if (offset >= ROMSize) throw UnusableROM{};
    return offset;
}

}  // namespace

std::span<uint8_t> rom_bytes(uint32_t offset, uint32_t size) {
    if (size > ROMSize - inside_rom(offset)) throw UnusableROM{};
    return {ROMBaseHost + offset, size};
}

uint16_t rom_word(uint32_t offset) { return load_big<uint16_t>(rom_bytes(offset, 2).data()); }
uint32_t rom_long(uint32_t offset) { return load_big<uint32_t>(rom_bytes(offset, 4).data()); }

void rom_put(uint32_t offset, const Words &words) {
    store_words(rom_bytes(offset, size_in_bytes(words)).data(), words);
}

uint32_t search_rom(const Pattern &pattern, uint32_t from, uint32_t to) {
    const size_t end = std::min<size_t>(to - 1 + pattern.size(), ROMSize);
    return pattern.find_in({ROMBaseHost, end}, from);
}

uint32_t walk_rom_resources(uint32_t entry, const std::function<bool(uint32_t entry)> &wanted) {
    for (uint32_t steps = 0; entry; entry = rom_long(entry + rsrcNext)) {
        // A chain with more entries than the image has bytes is going round in a circle.
        if (++steps > ROMSize) throw UnusableROM{};
        if (wanted(inside_rom(entry))) break;
    }
    return entry;
}

uint32_t find_rom_resource(uint32_t type, int16_t id, bool cont) {
    if (cont && !rsrc_ptr) return 0;
    rsrc_ptr = walk_rom_resources(cont ? rom_long(rsrc_ptr + rsrcNext) : first_rom_resource(), [&](uint32_t entry) {
        return rom_long(entry + rsrcType) == type && int16_t(rom_word(entry + rsrcID)) == id;
    });
    return rsrc_ptr ? inside_rom(rom_long(rsrc_ptr + rsrcData)) : 0;
}

uint32_t find_rom_trap(uint16_t trap) {
    uint32_t position = rom_long(romTrapTable);
    const auto next_byte = [&] { return rom_bytes(position++, 1)[0]; };

    uint32_t code = 0;
    for (uint16_t range : TRAP_RANGES) {
        for (int number = range; number < range + TRAPS_PER_RANGE; number++) {
            const uint8_t first = next_byte();
            if (first == ABSOLUTE) {
                code = rom_long(position);
                position += 4;
            } else if (first & SHORT_STEP) {
                code += (first & ~SHORT_STEP) * 2;
            } else {
                const int16_t step = (first << 8 | next_byte()) * 2;
                if (step == 0) return 0;
                code += step;
            }
            if (number == trap) return first == NO_CODE ? 0 : inside_rom(code);
        }
    }
    return 0;
}

uint32_t find_machine_description() {
    constexpr Pattern universal_dat = "DC00 0505 3FFF 0100";
    const uint32_t place = search_rom(universal_dat, 0x3400, 0x3C00);
    return place ? place - 16 : 0;
}
