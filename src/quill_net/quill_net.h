// The network server's add-on that lends the emulator the host's Ethernet card, through the area of net_buffer.h.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "net_buffer.h"
#include "platform/interprocess.h"
#include "platform/net_addon.h"
#include "platform/thread.h"

class QuillNetAddOn : public BNetProtocol, public BPacketHandler {
public:
    void AddDevice(NetDevice &device, const char *name) override;
    ~QuillNetAddOn() override;
    bool PacketReceived(const NetPacket &packet, NetDevice &device) override;

private:
    void init_addon();
    void clear();
    void write_packet_func();
    void execute(net_packet &slot);
    void pass_to_card(NetCommand command, std::span<const uint8_t> data);
    void restart_rings(NetCommand command);

    NetDevice *EtherCard = nullptr;
    std::unique_ptr<SharedArea> buffer_area;
    net_buffer *net_buffer_ptr = nullptr;
    std::unique_ptr<SharedSemaphore> write_sem;
    uint32_t wr_pos = 0;
    std::atomic<bool> shutdown_now = false;

    // Only the write thread changes `active` and `read_sem`; the lock keeps arriving frames out meanwhile.
    std::mutex read_ring_lock;
    bool active = false;
    std::unique_ptr<SharedSemaphore> read_sem;
    uint32_t rd_pos = 0;

    Thread write_thread;  // last, so that it ends before anything that it uses
};

// For debugging inside the server: prints to the message port "PortLogger", if anyone has made one.
[[gnu::format(printf, 1, 2)]] void pprintf(const char *format, ...);
