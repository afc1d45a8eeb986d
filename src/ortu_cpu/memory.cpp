// The Mac's address space: 65536 banks of 64 KB over RAM, ROM, the frame buffer and nothing.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "big_endian.h"
#include "mac_memory.h"
#include "machine.h"
#include "ortu_cpu/areas.h"

// Indexed by the upper 16 bits of an address: 0x00408000 goes through slot 0x0040, whose table
// then works out the offset itself.
const addrbank *mem_banks[65536];

namespace {

constexpr uint32_t BANK_COUNT = 0x10000;
constexpr uint32_t BANK_SIZE = 0x10000;
constexpr uint32_t BANKS_IN_24_BITS = 256;
constexpr uint32_t MASK_24 = 0x00FFFFFF;
constexpr uint32_t MASK_32 = 0xFFFFFFFF;

// An area that is not mapped has size 0, so no offset is below its size and lookups pass over it.
MacArea ram, rom, frame;
// Used by find_area_position alone. The windows carry their own mask as a template argument, so
// memory_init has to choose both from the same flag.
uint32_t address_mask = MASK_32;

// A layout turns a Mac value into the host value that is stored for it, and back.

struct MacOrder {
    static auto to_host(auto value) { return swap_bytes(value); }
    static auto to_mac(auto value) { return swap_bytes(value); }
};

// A long is two pixels, and the one at the lower address is its high half.
struct Host555 {
    static uint16_t to_host(uint16_t pixel) { return pixel; }
    // Two pixels 0x7C00 and 0x001F arrive as 0x7C00001F and are stored as 0x001F7C00, which puts
    // the first one at the lower address of a little-endian host. Rotating by 16 undoes itself,
    // hence the shared to_mac.
    static uint32_t to_host(uint32_t pixels) { return std::rotl(pixels, 16); }
    static auto to_mac(auto pixels) { return to_host(pixels); }
};

struct Host565 {
    template <class T>
    static T to_host(T pixels) {
        // Red and green move up one bit and blue stays, so 0x7FFF becomes 0xFFDF. The new lowest
        // green bit is 0 and the Mac's top bit is dropped. The masks repeat in both halves, so one
        // expression serves a word and a long.
        return Host555::to_host(T((pixels & 0x001F001F) | ((pixels << 1) & 0xFFC0FFC0)));
    }
    template <class T>
    static T to_mac(T pixels) {
        // The way back turns 0xFFDF into 0x7FFF again. Bit 15 of each pixel reads as 0, whatever
        // the Mac wrote there.
        return Host555::to_mac(T((pixels & 0x001F001F) | ((pixels >> 1) & 0x7FE07FE0)));
    }
};

struct Host888 {
    static uint16_t to_host(uint16_t half) { return swap_bytes(half); }
    static uint32_t to_host(uint32_t pixel) { return pixel; }
    static auto to_mac(auto value) { return to_host(value); }
};

// An access that hangs over the end of its area is split, so that each byte goes to the bank that it lies in.
[[gnu::cold]] uint32_t get_bytewise(uint32_t address, uint32_t size) {
    uint32_t value = 0;
    // The lowest address supplies the highest byte: 0x12 followed by 0x34 gives 0x1234. Each byte
    // looks up its own bank, so the two parts may belong to different areas or to none.
    for (uint32_t i = 0; i < size; ++i) value = value << 8 | mac_bget(address + i);
    return value;
}

[[gnu::cold]] void put_bytewise(uint32_t address, uint32_t value, uint32_t size) {
    // The highest byte goes out first; for a long the shifts are 24, 16, 8 and 0.
    for (uint32_t i = 0; i < size; ++i) mac_bput(address + i, value >> 8 * (size - 1 - i));
}

// The operations on an area.
template <const MacArea &area, const uint32_t &nominal_size, uint32_t mask>
struct Window {
    // Unsigned, so an address below the base wraps round to a very large offset instead of a
    // negative one.
    static uint32_t offset(uint32_t address) { return (address & mask) - area.base; }
    static uint8_t *xlate(uint32_t address) { return area.host + offset(address); }
    static bool check(uint32_t address, uint32_t size) { return offset(address) + size < nominal_size; }

    // Single bytes are exempt, which ends the recursion through get_bytewise and put_bytewise. In
    // an area of 0x10000 bytes a word at offset 0xFFFE fits, while one at 0xFFFF is split.
    static bool overhangs(uint32_t address, uint32_t size) { return size > 1 && offset(address) + size > area.size; }

    template <class T, class Layout>
    static uint32_t get(uint32_t address) {
        // The bytes come back assembled in Mac order. Swapping them gives what a native load of
        // the same bytes would have given, so the layout conversion is the same on both paths.
        if (overhangs(address, sizeof(T))) [[unlikely]]
            return Layout::to_mac(swap_bytes(T(get_bytewise(address, sizeof(T)))));
        return Layout::to_mac(load_native<T>(xlate(address)));
    }

    template <class T, class Layout>
    static void put(uint32_t address, uint32_t value) {
        const T stored = Layout::to_host(T(value));
        // The value is already in its host form. The swap makes put_bytewise, which starts with
        // the high byte, lay down the same bytes in the same order as the memcpy below.
        if (overhangs(address, sizeof(T))) [[unlikely]]
            return put_bytewise(address, swap_bytes(stored), sizeof(T));
        // Copied rather than assigned through a pointer, because the Mac address may be odd.
        std::memcpy(xlate(address), &stored, sizeof stored);
    }
};

// The entries are positional and must follow the order of addrbank's members. Bytes use MacOrder
// under every layout, as a single byte has no order to change.
template <class W, class Layout = MacOrder>
constexpr addrbank writable_bank = {
    W::template get<uint32_t, Layout>,
    W::template get<uint16_t, Layout>,
    W::template get<uint8_t, MacOrder>,
    W::template put<uint32_t, Layout>,
    W::template put<uint16_t, Layout>,
    W::template put<uint8_t, MacOrder>,
    W::xlate,
    W::check,
};

// The 0 serves as the value of a refused read and as the false of a refused check. The access is
// reported only if illegal_mem is set, and the program carries on either way.
uint32_t refuse(const char *access, uint32_t address) {
    if (illegal_mem) std::printf("Illegal %s at %08x\n", access, address);
    return 0;
}

// Works on a copy, so only the three puts differ from the writable table. Reads, xlate and check
// stay as they were, and xlate still hands out a pointer into the area.
constexpr addrbank read_only(addrbank bank) {
    bank.lput = [](uint32_t address, uint32_t) { refuse("ROM lput", address); };
    bank.wput = [](uint32_t address, uint32_t) { refuse("ROM wput", address); };
    bank.bput = [](uint32_t address, uint32_t) { refuse("ROM bput", address); };
    return bank;
}

constexpr addrbank dummy_bank = {
    [](uint32_t address) { return refuse("lget", address); },
    [](uint32_t address) { return refuse("wget", address); },
    [](uint32_t address) { return refuse("bget", address); },
    [](uint32_t address, uint32_t) { refuse("lput", address); },
    [](uint32_t address, uint32_t) { refuse("wput", address); },
    [](uint32_t address, uint32_t) { refuse("bput", address); },
    [](uint32_t) -> uint8_t * {
        std::puts("Your Mac program just did something terribly stupid");
        // m68k_jump takes this null as a fatal stop, so a jump into unmapped space ends the
        // emulation.
        return nullptr;
    },
    [](uint32_t address, uint32_t) -> bool { return refuse("check", address); },
};

using FrameWindow = Window<frame, MacFrameSize, MASK_32>;

// The size is bound by reference and read at each check, so it may be set at run time. The mask is
// a constant, which is why each address width needs a table of its own.
constexpr addrbank ram_bank = writable_bank<Window<ram, RAMSize, MASK_32>>;
constexpr addrbank ram24_bank = writable_bank<Window<ram, RAMSize, MASK_24>>;
constexpr addrbank rom_bank = read_only(writable_bank<Window<rom, ROMSize, MASK_32>>);
constexpr addrbank rom24_bank = read_only(writable_bank<Window<rom, ROMSize, MASK_24>>);
constexpr addrbank frame_direct_bank = writable_bank<FrameWindow>;
constexpr addrbank frame_host_555_bank = writable_bank<FrameWindow, Host555>;
constexpr addrbank frame_host_565_bank = writable_bank<FrameWindow, Host565>;
constexpr addrbank frame_host_888_bank = writable_bank<FrameWindow, Host888>;

// A null result makes map_area leave the frame empty, with its banks still on the dummy.
const addrbank *frame_bank() {
    // With 24 bits the top byte belongs to the Memory Manager's flags, and 0xA0 there means a locked resource.
    if (TwentyFourBitAddressing) return nullptr;
    switch (MacFrameLayout) {
    case FRAME_DIRECT: return &frame_direct_bank;
    case FRAME_HOST_555: return &frame_host_555_bank;
    case FRAME_HOST_565: return &frame_host_565_bank;
    case FRAME_HOST_888: return &frame_host_888_bank;
    default: return nullptr;
    }
}

void map_banks(const addrbank *bank, uint32_t start, uint32_t count) {
    // With 24 bits the top byte of an address is ignored, so a low bank is repeated every 256
    // slots: bank 0x40 also appears at 0x140, 0x240 and so on. Otherwise the outer loop runs once.
    const uint32_t step = TwentyFourBitAddressing && start < BANKS_IN_24_BITS ? BANKS_IN_24_BITS : BANK_COUNT;
    for (uint32_t mirror = 0; mirror < BANK_COUNT; mirror += step)
        for (uint32_t i = 0; i < count; ++i) mem_banks[(mirror + start + i) % BANK_COUNT] = bank;
}

// The processor fetches through a host pointer and looks at no bound. Code that runs off the end of an area meets a
// word that is no instruction at either alignment, and op_illg_1 sees where it is.
void build_fence(const MacArea &area) {
    constexpr size_t FENCE_SIZE = 64;  // well over the longest instruction
    constexpr uint8_t FENCE_BYTE = 0xFF;
    // The fence lies behind the area, so every host buffer mapped here must own that many bytes
    // beyond its banks.
    static_assert(FENCE_SIZE <= AREA_SLACK);
    for (uint8_t &byte : std::span(area.host + area.size, FENCE_SIZE))
        if (byte != FENCE_BYTE) byte = FENCE_BYTE;  // the ROM is write-protected by the time of a second call
}

MacArea map_area(const addrbank *bank, uint8_t *host, uint32_t base, uint32_t bank_count) {
    // Without a table or a host buffer nothing is mapped, and the slots keep the dummy bank.
    if (!bank || !host) return {};
    const MacArea area = {host, base, bank_count * BANK_SIZE};
    map_banks(bank, base / BANK_SIZE, bank_count);
    build_fence(area);
    return area;
}

std::optional<std::span<uint8_t>> host_range(uint32_t address, uint32_t size, bool writing) {
    // An empty range succeeds at any address, mapped or not, and its span has a null data pointer.
    if (size == 0) return std::span<uint8_t>();
    const auto [area, offset] = find_area_position(address);
    // Subtracting cannot wrap, since the offset is below the size, whereas offset + size could. A
    // range that runs from one area into the next is refused, unlike a single access, which is
    // split.
    if (!area || size > area->size - offset || (writing && area == &rom)) return std::nullopt;
    return std::span(area->host + offset, size);
}

// No slot is ever null, even before there is a map.
[[gnu::constructor]] void unmap_all() { std::ranges::fill(mem_banks, &dummy_bank); }

}  // namespace

void memory_init() {
    const bool short_addresses = TwentyFourBitAddressing;
    address_mask = short_addresses ? MASK_24 : MASK_32;
    // Drops the previous map first, so that a repeated call leaves no slot pointing at a bank that
    // is no longer wanted.
    unmap_all();
    // RAM is cut off at the ROM's base, and a partial last bank is left out by the division.
    ram = map_area(short_addresses ? &ram24_bank : &ram_bank, RAMBaseHost, RAMBaseMac,
                   std::min(RAMSize, ROMBaseMac) / BANK_SIZE);
    rom = map_area(short_addresses ? &rom24_bank : &rom_bank, ROMBaseHost, ROMBaseMac, ROMSize / BANK_SIZE);
    // The extra bank covers the remainder that the division drops: 0x4B000 bytes give 4 + 1 banks,
    // or 0x50000 bytes.
    frame = map_area(frame_bank(), MacFrameBaseHost, MAC_FRAME_ADDRESS, MacFrameSize / BANK_SIZE + 1);
    // A whole long fits at every offset below size - 3. The test keeps an absent RAM from wrapping
    // to a huge limit.
    direct_ram = {ram.host, ram.size ? ram.size - 3 : 0};
}

AreaPosition find_area_position(uint32_t address) {
    for (const MacArea *area : {&rom, &ram, &frame}) {
        // One comparison tests both ends: an address below the base wraps to an offset far beyond
        // any size.
        const uint32_t offset = (address & address_mask) - area->base;
        if (offset < area->size) return {area, offset};
    }
    return {};
}

std::optional<std::span<const uint8_t>> mac_readable(uint32_t address, uint32_t size) {
    return host_range(address, size, false);
}

std::optional<std::span<uint8_t>> mac_writable(uint32_t address, uint32_t size) {
    return host_range(address, size, true);
}

// Block transfers move raw bytes without any frame layout conversion. They are all or nothing: if
// the range is refused, the destination is untouched.
bool mac_blkget(void *destination, uint32_t source, uint32_t size) {
    const auto from = mac_readable(source, size);
    if (from) std::ranges::copy(*from, static_cast<uint8_t *>(destination));
    return from.has_value();
}

bool mac_blkput(uint32_t destination, const void *source, uint32_t size) {
    const auto to = mac_writable(destination, size);
    // memmove, because mac_blkcopy may pass overlapping ranges. The size is tested because an
    // empty span's pointer is null.
    if (to && size) std::memmove(to->data(), source, size);
    return to.has_value();
}

bool mac_blkcopy(uint32_t destination, uint32_t source, uint32_t size) {
    const auto from = mac_readable(source, size);
    // Nothing is written until both ranges have been accepted.
    return from && mac_blkput(destination, from->data(), size);
}

bool mac_blkfill(uint32_t destination, uint8_t value, uint32_t size) {
    const auto to = mac_writable(destination, size);
    if (to) std::ranges::fill(*to, value);
    return to.has_value();
}
