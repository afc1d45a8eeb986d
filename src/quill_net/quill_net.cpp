#include "quill_net/quill_net.h"

#include <cstdarg>
#include <cstdio>

constexpr int HANDLER_PRIORITY = 1;
constexpr int WRITE_THREAD_PRIORITY = 20;

BNetProtocol *open_protocol() { return new QuillNetAddOn; }

void QuillNetAddOn::AddDevice(NetDevice &device, const char *) {
    if (device.type() != NET_DEVICE_ETHERNET || EtherCard) return;
    EtherCard = &device;
    init_addon();
    register_packet_handler(*this, device, HANDLER_PRIORITY);
}

QuillNetAddOn::~QuillNetAddOn() {
    shutdown_now = true;
    if (EtherCard) unregister_packet_handler(*this, *EtherCard);
}

void QuillNetAddOn::init_addon() {
    buffer_area = SharedArea::create(NET_AREA_NAME, NET_AREA_SIZE);
    if (!buffer_area) return;
    net_buffer_ptr = buffer_area->as<net_buffer>();
    clear();

    net_buffer &buffer = *net_buffer_ptr;
    buffer.hw_addr = EtherCard->address();
    buffer.rd_sem = -1;
    buffer.rd_ofs = offsetof(net_buffer, read_ring);
    buffer.rd_slot_size = sizeof(net_packet);
    buffer.rd_slot_count = NET_SLOT_COUNT;

    write_sem = SharedSemaphore::create("ether write");
    buffer.wr_sem = write_sem ? write_sem->id : -1;
    if (!write_sem) return;
    buffer.wr_ofs = offsetof(net_buffer, write_ring);
    buffer.wr_slot_size = sizeof(net_packet);
    buffer.wr_slot_count = NET_SLOT_COUNT;

    write_thread = Thread("quill_net ether write", WRITE_THREAD_PRIORITY, [this] { write_packet_func(); });
}

// The emulator relies on this order: once the first write slot is free, the read ring holds nothing old.
void QuillNetAddOn::clear() {
    for (const auto ring : {std::span(net_buffer_ptr->read_ring), std::span(net_buffer_ptr->write_ring)}) {
        for (net_packet &slot : ring) {
            std::ranges::fill(slot.reserved, 0);
            slot.length = 0;
            slot.cmd = 0;
        }
    }
    rd_pos = wr_pos = 0;
}

// The server goes on with every packet as if we were not there, so the answer is always false.
bool QuillNetAddOn::PacketReceived(const NetPacket &packet, NetDevice &device) {
    if (shutdown_now) {
        unregister_packet_handler(*this, device);
        return false;
    }
    const std::lock_guard lock(read_ring_lock);
    const auto frame = packet.block_at(0);
    if (!active || frame.size() != packet.size()) return false;
    if (!net_buffer_ptr->read_ring[rd_pos].fill(NET_CMD_PACKET, frame)) return false;
    rd_pos = next_slot(rd_pos);
    if (read_sem) read_sem->release();
    return false;
}

void QuillNetAddOn::write_packet_func() {
    while (!shutdown_now) {
        net_packet &slot = net_buffer_ptr->write_ring[wr_pos];
        if (slot.in_use()) {
            execute(slot);
        } else {
            write_sem->acquire(NET_POLL_INTERVAL);
        }
    }
}

void QuillNetAddOn::execute(net_packet &slot) {
    uint32_t word = slot.cmd;
    const NetCommand command = net_command_of(word);
    if (command >= NET_CMD_ACTIVATE && command <= NET_CMD_SHUTDOWN) return restart_rings(command);

    if (active) pass_to_card(command, slot.contents());
    // The emulator writes over a slot in use when it starts or ends its link. That word must not be lost.
    if (slot.cmd.compare_exchange_strong(word, 0)) wr_pos = next_slot(wr_pos);
}

void QuillNetAddOn::pass_to_card(NetCommand command, std::span<const uint8_t> data) {
    if (command == NET_CMD_PACKET && !data.empty()) {
        auto packet = std::make_unique<BStandardPacket>(data.size());
        packet->write(0, data);
        return EtherCard->send(std::move(packet));
    }

    HardwareAddress group;
    if (data.size() != group.size()) return;
    std::ranges::copy(data, group.begin());
    if (command == NET_CMD_ADD_MULTICAST) EtherCard->add_multicast(group);
    if (command == NET_CMD_REMOVE_MULTICAST) EtherCard->remove_multicast(group);
}

void QuillNetAddOn::restart_rings(NetCommand command) {
    const std::lock_guard lock(read_ring_lock);
    active = command == NET_CMD_ACTIVATE;
    // Each run of the emulator brings a semaphore of its own.
    read_sem = active ? SharedSemaphore::open(net_buffer_ptr->rd_sem) : nullptr;
    if (command == NET_CMD_SHUTDOWN) shutdown_now = true;
    clear();
}

void pprintf(const char *format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    write_port("PortLogger", text);
}
