// What the network server offers its add-ons. It is all inline or virtual, so an add-on needs no symbol of the server.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

using HardwareAddress = std::array<uint8_t, 6>;

constexpr int NET_DEVICE_OTHER = 1;
constexpr int NET_DEVICE_ETHERNET = 6;

class NetPacket {
public:
    virtual ~NetPacket() = default;
    virtual size_t size() const = 0;
    // The bytes from `offset` on, as far as they lie in one block.
    virtual std::span<const uint8_t> block_at(size_t offset) const = 0;
};

// A packet in one block.
class BStandardPacket : public NetPacket {
public:
    explicit BStandardPacket(size_t size) : bytes(size) {}

    size_t size() const override { return bytes.size(); }
    std::span<const uint8_t> block_at(size_t offset) const override { return std::span(bytes).subspan(offset); }
    void write(size_t offset, std::span<const uint8_t> data) { std::ranges::copy(data, bytes.begin() + offset); }

private:
    std::vector<uint8_t> bytes;
};

class NetDevice;

class BPacketHandler {
public:
    // True keeps the packet from the handlers of lower priority.
    virtual bool PacketReceived(const NetPacket &packet, NetDevice &device) = 0;

protected:
    ~BPacketHandler() = default;
};

class NetDevice {
public:
    virtual ~NetDevice() = default;

    // Any thread may call these.
    virtual int type() const = 0;
    virtual HardwareAddress address() const = 0;
    virtual void send(std::unique_ptr<NetPacket> packet) = 0;
    virtual void add_multicast(const HardwareAddress &group) = 0;
    virtual void remove_multicast(const HardwareAddress &group) = 0;

    void offer_to_handlers(const NetPacket &packet) {
        // Step on before the call: a handler may take itself off the list.
        for (auto next = handlers.begin(); next != handlers.end();) {
            if ((next++)->second->PacketReceived(packet, *this)) return;
        }
    }

private:
    friend void register_packet_handler(BPacketHandler &handler, NetDevice &device, int priority);
    friend void unregister_packet_handler(BPacketHandler &handler, NetDevice &device);

    std::multimap<int, BPacketHandler *, std::greater<>> handlers;
};

// For the server's own thread, which is the one that calls AddDevice and PacketReceived.
inline void register_packet_handler(BPacketHandler &handler, NetDevice &device, int priority) {
    device.handlers.emplace(priority, &handler);
}

inline void unregister_packet_handler(BPacketHandler &handler, NetDevice &device) {
    std::erase_if(device.handlers, [&](const auto &entry) { return entry.second == &handler; });
}

class BNetProtocol {
public:
    // The device outlives the protocol.
    virtual void AddDevice(NetDevice &device, const char *name) = 0;
    virtual ~BNetProtocol() = default;
};

// The one export of an add-on. The server calls it once and owns the result.
extern "C" BNetProtocol *open_protocol();
