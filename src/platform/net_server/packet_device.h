// A Linux network interface, reached through a packet socket.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/descriptor.h"
#include "platform/net_addon.h"

class PacketDevice : public NetDevice {
public:
    // Needs CAP_NET_RAW, which nothing else here does. Throws std::system_error.
    explicit PacketDevice(const std::string &interface);

    int type() const override { return device_type; }
    HardwareAddress address() const override { return hardware_address; }
    void send(std::unique_ptr<NetPacket> packet) override;
    void add_multicast(const HardwareAddress &group) override;
    void remove_multicast(const HardwareAddress &group) override;

    // Readable while a packet waits.
    int descriptor() const { return link.get(); }
    // Offers the next packet, if there is one, to the handlers.
    void receive();

private:
    void change_membership(int option, const HardwareAddress &group);

    Descriptor link;
    int index;
    int device_type;
    HardwareAddress hardware_address;

    std::mutex groups_lock;
    std::map<HardwareAddress, uint64_t> groups;  // how often each has been joined
};
