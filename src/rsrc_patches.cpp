#include "rsrc_patches.h"

#include <ranges>

#include "audio.h"
#include "m68k_stubs.h"
#include "mac_memory.h"
#include "main.h"

namespace {

struct ResourcePatch {
    uint32_t type;
    int16_t id;
    Pattern pattern;  // without one, the edits count from the start of the resource
    Edits edits;
};

// clang-format off

// The entry point of the sound output component.
constexpr Words sound_component = {
    0x4E56, 0x0000,  // link    a6,#0
    0x48E7, 0x8018,  // movem.l d0/a3-a4,-(sp)
    0x266E, 0x000C,  // movea.l 12(a6),a3       the call's parameters
    0x286E, 0x0008,  // movea.l 8(a6),a4        the component's storage
    EOP_AUDIO_DISPATCH,
    0x2D40, 0x0010,  // move.l  d0,16(a6)
    0x4CDF, 0x1801,  // movem.l (sp)+,d0/a3-a4
    0x4E5E,          // unlk    a6
    0x4E74, 0x0008,  // rtd     #8
};

constexpr ResourcePatch PATCHES[] = {
    // The boot stack lies at three quarters of RAM
    {fourcc("boot"), 3, "2200 E489 9081 2240", {{6, {EOP_BOOT_STACK}}}},

    // System patches must not put their own Time Manager or SCSI Manager over ours
    {fourcc("PTCH"), 630, "303C 0058 A247", {{4, {NOP}}, {14, {NOP}}, {24, {NOP}}}},
    {fourcc("PTCH"), 630, "7058 A247", {{2, {NOP}}, {10, {NOP}}, {18, {NOP}}}},
    {fourcc("lpch"), 24, "7059 A247", {{2, {NOP}}, {10, {NOP}}, {26, {NOP}}}},
    {fourcc("inst"), -19069, "303C A193 A247", {{4, {NOP}}}},
    {fourcc("lpch"), 31, "2078 01D4 08D0 0007 4E75", {{0, {RTS}}}},
    {fourcc("lpch"), 31, "0C6F 000E 0004 660C", {{0, scsi_stub}}},

    // Nor wait for, or read from, chips that are not there
    {fourcc("ptch"), 34, "2278 01D4 1011 0200 0030", {{14, {NOP}}}},
    {fourcc("ptch"), 34, "21C0 05F0", {{0, nops(2)}}},
    {fourcc("gpch"), 750, bmove_dat, {block_move_edit}},
    {fourcc("DRVR"), -20066, "2878 01D8 48C7 200C D087 2040 1C10", {{12, {0x7A00}}}},  // moveq #0,d5
    {fourcc("ltlk"), 0, {}, {{0, {JMP_A0, MOVEQ_0_D0, RTS}}}},

    // The built-in sound output component becomes ours
    {fourcc("thng"), -16563, {}, {{12, long_word(audio_component_flags)}}},
    {fourcc("sift"), -16563, {}, {{0, sound_component}}},
};

// clang-format on

// As much of the resource as lies in writable memory. Its size comes from the Mac's heap, and may be anything.
std::span<uint8_t> writable_part(uint32_t data, uint32_t size) {
    const auto longer_sizes = std::views::iota(uint32_t{0}, size);
    const auto too_long = std::ranges::partition_point(
        longer_sizes, [&](uint32_t last) { return mac_writable(data, last + 1).has_value(); });
    return mac_writable(data, too_long - longer_sizes.begin()).value_or(std::span<uint8_t>{});
}

void apply(const ResourcePatch &patch, std::span<uint8_t> resource) {
    if (resource.empty()) return;
    // A match must leave a byte behind it.
    const uint32_t place = patch.pattern.find_in(resource.first(resource.size() - 1));
    if (patch.pattern.size() && !place) return;

    const auto fits = [&](const Edit &edit) { return place + edit.at + size_in_bytes(edit.words) <= resource.size(); };
    if (!std::ranges::all_of(patch.edits, fits)) return;
    for (const auto &[at, words] : patch.edits) {
        store_words(&resource[place + at], words);
        FlushCodeCache(&resource[place + at], size_in_bytes(words));
    }
}

}  // namespace

void CheckLoad(uint32_t type, int16_t id, uint32_t data, uint32_t size) {
    for (const ResourcePatch &patch : PATCHES)
        if (patch.type == type && patch.id == id) apply(patch, writable_part(data, size));

    // This system patch has the address of a ROM routine built in, and our ROM may lie elsewhere.
    if (type == fourcc("ptch") && id == 26)
        apply({type, id, "4083 3610", {{0, long_word(ROMBaseMac + 0x33610)}}}, writable_part(data, size));
}
