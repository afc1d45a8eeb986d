// The area through which the emulator and the network add-on pass frames: two rings, each with one producer and one
// consumer and no lock. A slot is its consumer's while NET_IN_USE is set, and its producer's otherwise.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr char NET_AREA_NAME[] = "packet buffer";
constexpr size_t NET_AREA_SIZE = 32768;
constexpr uint32_t NET_SLOT_COUNT = 10;
constexpr size_t NET_SLOT_DATA = 1584;
// How long either side waits on its semaphore, in microseconds, before it looks at its ring anyway.
constexpr int64_t NET_POLL_INTERVAL = 25'000;

constexpr uint32_t NET_IN_USE = 1;

enum NetCommand : uint32_t {
    NET_CMD_PACKET = 0,
    NET_CMD_ADD_MULTICAST = 1,
    NET_CMD_REMOVE_MULTICAST = 2,
    NET_CMD_ACTIVATE = 8,
    NET_CMD_DEACTIVATE = 9,
    NET_CMD_SHUTDOWN = 10,
};

constexpr uint32_t net_command_word(NetCommand command) { return command << 8 | NET_IN_USE; }
constexpr NetCommand net_command_of(uint32_t word) { return NetCommand(word >> 8); }

struct net_packet {
    std::atomic<uint32_t> cmd;
    std::atomic<uint32_t> length;
    uint8_t reserved[8];
    uint8_t data[NET_SLOT_DATA];

    bool in_use() const { return cmd & NET_IN_USE; }

    // False, and the entry is lost, when the slot is in use or too small.
    bool fill(NetCommand command, std::span<const uint8_t> bytes) {
        if (in_use() || bytes.size() > sizeof data) return false;
        std::ranges::copy(bytes, data);
        length = bytes.size();
        cmd = net_command_word(command);
        return true;
    }

    // Empty when the length is impossible. Another process wrote it, so it is read only once.
    std::span<const uint8_t> contents() const {
        const uint32_t size = length;
        return {data, size <= sizeof data ? size : 0};
    }
};

constexpr uint32_t next_slot(uint32_t position) { return (position + 1) % NET_SLOT_COUNT; }

struct net_buffer {
    std::array<uint8_t, 6> hw_addr;
    std::atomic<int32_t> rd_sem;  // the emulator's "ether read"
    uint32_t rd_ofs, rd_slot_size, rd_slot_count;
    int32_t wr_sem;  // the add-on's "ether write"
    uint32_t wr_ofs, wr_slot_size, wr_slot_count;
    uint8_t unused[24];
    net_packet read_ring[NET_SLOT_COUNT];   // add-on to emulator
    net_packet write_ring[NET_SLOT_COUNT];  // emulator to add-on
};

static_assert(sizeof(net_packet) == 1600 && offsetof(net_packet, data) == 16);
static_assert(offsetof(net_buffer, rd_sem) == 8 && offsetof(net_buffer, wr_sem) == 24);
static_assert(offsetof(net_buffer, read_ring) == 64 && offsetof(net_buffer, write_ring) == 16064);
static_assert(sizeof(net_buffer) <= NET_AREA_SIZE && std::atomic<uint32_t>::is_always_lock_free);
