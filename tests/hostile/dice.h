// Chance, and Mac records that are mostly what a driver expects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace hostile {

// Where the hostile Mac keeps things. It has at least 2 MB.
constexpr uint32_t ROUTINES = 0x2000, STACK_TOP = 0x20000, CONTROL_BLOCKS = 0x20000, LARGE_BLOCK = 0x30000;
constexpr uint32_t HEAP = 0x50000, HEAP_END = 0x100000, RECORDS = 0x100000, RECORDS_END = 0x140000;
constexpr uint32_t PLAYGROUND = 0x140000, BUFFERS = 0x150000;

// A file in the shared folder whose name is too long for the Mac.
inline const std::string LONG_NAME(60, 'z');

void seed_dice(uint32_t seed, uint32_t turn);
uint32_t bits();
inline uint32_t below(uint32_t limit) { return bits() % limit; }
inline uint32_t between(uint32_t lowest, uint32_t highest) { return lowest + below(highest - lowest + 1); }
inline bool one_in(uint32_t count) { return below(count) == 0; }

auto any_of(const auto &choices) { return std::data(choices)[below(std::size(choices))]; }
inline uint32_t pick(std::initializer_list<uint32_t> choices) { return any_of(choices); }

// One in so many of the Mac's values and answers is wrong. A patient Mac gets deeper, an impatient one does more harm.
inline uint32_t patience = 1;
inline bool misbehaves() { return one_in(patience); }

// At or near an end of RAM, ROM or the frame buffer.
uint32_t edge_address();
// An edge address, a number at the edge of some type, a place that is in use, or noise.
uint32_t wild();
inline uint32_t mostly(uint32_t value) { return misbehaves() ? wild() : value; }

std::string wild_bytes(size_t size);

struct Field {
    uint32_t offset, size, value;
};
inline Field byte_at(uint32_t offset, uint32_t value) { return {offset, 1, value}; }
inline Field word_at(uint32_t offset, uint32_t value) { return {offset, 2, value}; }
inline Field long_at(uint32_t offset, uint32_t value) { return {offset, 4, value}; }

// Stores the fields, mostly. Returns the address.
uint32_t fill(uint32_t address, std::initializer_list<Field> fields);
// A new record, which now and then ends where an area ends, or hangs over.
uint32_t record(uint32_t size, std::initializer_list<Field> fields = {});
uint32_t record_of(std::string_view bytes);
// Room for a transfer, placed likewise.
uint32_t buffer(uint32_t size);

}  // namespace hostile
