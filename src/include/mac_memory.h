// The Mac's address space, as every module reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum FrameLayout { FRAME_UNMAPPED, FRAME_DIRECT, FRAME_HOST_555, FRAME_HOST_565, FRAME_HOST_888 };

constexpr uint32_t MAC_FRAME_ADDRESS = 0xA0000000;

// The three areas. Their owners set these before memory_init and leave them alone afterwards.
inline uint8_t *RAMBaseHost;
inline uint32_t RAMBaseMac;
inline uint32_t RAMSize;
inline uint8_t *ROMBaseHost;
inline uint32_t ROMBaseMac;
inline uint32_t ROMSize;
inline uint8_t *MacFrameBaseHost;
inline uint32_t MacFrameSize;
inline FrameLayout MacFrameLayout;

// Spare bytes that an area's owner allocates behind its last bank and leaves alone: memory_init builds a fence there.
constexpr size_t AREA_SLACK = 0x1000;

// The host bytes to allocate for a frame buffer: the Mac sees one bank more than its whole 64 KB units.
constexpr size_t frame_allocation_size(uint32_t frame_size) {
    return (size_t{frame_size >> 16} + 1) * 0x10000 + AREA_SLACK;
}

// What serves 64 KB of the address space.
struct addrbank {
    uint32_t (*lget)(uint32_t address);
    uint32_t (*wget)(uint32_t address);
    uint32_t (*bget)(uint32_t address);
    void (*lput)(uint32_t address, uint32_t value);
    void (*wput)(uint32_t address, uint32_t value);
    void (*bput)(uint32_t address, uint32_t value);
    uint8_t *(*xlate)(uint32_t address);
    bool (*check)(uint32_t address, uint32_t size);
};

extern const addrbank *mem_banks[65536];

void memory_init();

// Safe at any address: unmapped space reads 0, and writes there or to ROM are dropped.
inline uint32_t mac_lget(uint32_t address) { return mem_banks[address >> 16]->lget(address); }
inline uint32_t mac_wget(uint32_t address) { return mem_banks[address >> 16]->wget(address); }
inline uint32_t mac_bget(uint32_t address) { return mem_banks[address >> 16]->bget(address); }
inline void mac_lput(uint32_t address, uint32_t value) { mem_banks[address >> 16]->lput(address, value); }
inline void mac_wput(uint32_t address, uint32_t value) { mem_banks[address >> 16]->wput(address, value); }
inline void mac_bput(uint32_t address, uint32_t value) { mem_banks[address >> 16]->bput(address, value); }

// For the processor alone: it says nothing of how many bytes follow.
inline uint8_t *mac_xlate(uint32_t address) { return mem_banks[address >> 16]->xlate(address); }

// The host bytes behind a Mac range, or nothing unless the whole range lies in one area. An empty range is good
// anywhere.
std::optional<std::span<const uint8_t>> mac_readable(uint32_t address, uint32_t size);
// Likewise, and the area is not ROM.
std::optional<std::span<uint8_t>> mac_writable(uint32_t address, uint32_t size);

// Each moves nothing and returns false unless its ranges pass the checks above.
bool mac_blkget(void *destination, uint32_t source, uint32_t size);
bool mac_blkput(uint32_t destination, const void *source, uint32_t size);
bool mac_blkcopy(uint32_t destination, uint32_t source, uint32_t size);
bool mac_blkfill(uint32_t destination, uint8_t value, uint32_t size);
