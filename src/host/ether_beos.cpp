// The host's side of the Ethernet driver: the tunnel's receiver, and the link to the network add-on.
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>

#include "alerts.h"
#include "ether.h"
#include "interrupts.h"
#include "mac_memory.h"
#include "net_buffer.h"
#include "platform/interprocess.h"
#include "platform/network.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "prefs.h"

namespace {

constexpr int RECEIVER_PRIORITY = 20;
constexpr int SOCKET_WAIT_MS = 1000;

// Only one of the two transports has a receiver.
std::atomic<bool> ether_thread_active;
Thread read_thread;

int tunnel_socket = -1;
std::unique_ptr<Semaphore> datagrams_taken;

std::unique_ptr<SharedArea> buffer_area;  // the "local packet buffer"
net_buffer *net_buffer_ptr;
std::unique_ptr<SharedSemaphore> read_sem, write_sem;
std::atomic<uint32_t> rd_pos;
uint32_t wr_pos;
EtherProtocols prot_list;

void watch_socket() {
    pollfd tunnel = {.fd = tunnel_socket, .events = POLLIN};
    while (ether_thread_active) {
        if (poll(&tunnel, 1, SOCKET_WAIT_MS) <= 0 || !ether_thread_active) continue;
        raise_interrupt(IRQSRC_ETHER);
        // The socket stays readable until the Mac gets round to it.
        datagrams_taken->acquire();
    }
}

// Until the add-on has seen our activation, the read ring holds what it kept for an earlier run.
bool frame_waiting() {
    return net_buffer_ptr->write_ring[0].cmd != net_command_word(NET_CMD_ACTIVATE) &&
           net_buffer_ptr->read_ring[rd_pos].in_use();
}

void watch_ring() {
    while (ether_thread_active) {
        if (frame_waiting()) raise_interrupt(IRQSRC_ETHER);
        read_sem->acquire(NET_POLL_INTERVAL);
    }
}

// The add-on may stand at any slot. Should it clear the ring while we are at it, it starts again at the first, so
// that one is written last and makes it clear the rest.
void command_addon(NetCommand command) {
    for (uint32_t slot = NET_SLOT_COUNT; slot-- > 0;) net_buffer_ptr->write_ring[slot].cmd = net_command_word(command);
    write_sem->release();
}

// With the ring full the entry is lost, as a frame may be on any network.
void queue(NetCommand command, std::span<const uint8_t> data) {
    if (!net_buffer_ptr->write_ring[wr_pos].fill(command, data)) return;
    wr_pos = next_slot(wr_pos);
    write_sem->release();
}

OSErr queue_multicast(NetCommand command, uint32_t pb) {
    if (const auto group = mac_readable(pb + eMultiAddr, sizeof(EtherAddress))) queue(command, *group);
    return noErr;
}

bool open_area() {
    if (!find_area(NET_AREA_NAME)) {
        WarningAlert(STR_NET_NO_HARDWARE);
        return false;
    }
    buffer_area = SharedArea::clone(NET_AREA_NAME, NET_AREA_SIZE);
    if (!buffer_area) {
        WarningAlert(STR_NET_CLONE_FAILED);
        return false;
    }
    net_buffer_ptr = buffer_area->as<net_buffer>();

    write_sem = SharedSemaphore::open(net_buffer_ptr->wr_sem);
    read_sem = SharedSemaphore::create("ether read");
    if (!read_sem || !write_sem) {
        std::printf("FATAL: can't create Ethernet semaphore\n");
        return false;
    }
    net_buffer_ptr->rd_sem = read_sem->id;
    return true;
}

void close_area() {
    read_sem.reset();
    write_sem.reset();
    net_buffer_ptr = nullptr;
    buffer_area.reset();
}

}  // namespace

uint32_t ether_host_address() { return host_address(); }

bool ether_start_udp_thread(int socket) {
    tunnel_socket = socket;
    datagrams_taken = std::make_unique<Semaphore>("datagrams taken", 0);
    ether_thread_active = true;
    read_thread = Thread("UDP Receiver", RECEIVER_PRIORITY, watch_socket);
    return true;
}

void ether_stop_udp_thread() {
    ether_thread_active = false;
    // Wake it from either of its waits.
    shutdown(tunnel_socket, SHUT_RD);
    datagrams_taken->close();
    read_thread.wait_for_thread();
}

void ether_udp_taken() { datagrams_taken->release(); }

bool ether_init() {
    if (!PrefsFindString("ether") || !ether_find_addon()) return false;
    if (!open_area()) {
        close_area();
        return false;
    }
    ether_addr = net_buffer_ptr->hw_addr;
    rd_pos = wr_pos = 0;
    command_addon(NET_CMD_ACTIVATE);
    ether_thread_active = true;
    read_thread = Thread("Ethernet Receiver", RECEIVER_PRIORITY, watch_ring);
    return true;
}

void ether_exit() {
    if (!buffer_area) return;
    command_addon(NET_CMD_DEACTIVATE);
    ether_thread_active = false;
    read_sem->release();
    read_thread.wait_for_thread();
    close_area();
    ether_reset();
}

void ether_reset() { prot_list.clear(); }

// One round of the ring at most, or a busy network could hold the Mac in this interrupt.
void ether_deliver_ring() {
    for (uint32_t taken = 0; taken < NET_SLOT_COUNT && frame_waiting(); taken++) {
        net_packet &slot = net_buffer_ptr->read_ring[rd_pos];
        EtherFrame frame;
        if (net_command_of(slot.cmd) == NET_CMD_PACKET) {
            const auto contents = slot.contents();
            frame.assign(contents.begin(), contents.end());
        }
        // Done with the slot before the handler runs, which may let the next interrupt in.
        slot.cmd = 0;
        rd_pos = next_slot(rd_pos);
        ether_deliver(frame, prot_list);
    }
}

OSErr ether_add_multicast(uint32_t pb) { return queue_multicast(NET_CMD_ADD_MULTICAST, pb); }

OSErr ether_del_multicast(uint32_t pb) { return queue_multicast(NET_CMD_REMOVE_MULTICAST, pb); }

OSErr ether_attach_ph(uint16_t type, uint32_t handler) {
    if (prot_list.contains(ether_protocol_key(type))) return lapProtErr;
    prot_list.insert(prot_entry{type, handler});
    return noErr;
}

OSErr ether_detach_ph(uint16_t type) { return prot_list.erase(ether_protocol_key(type)) ? noErr : lapProtErr; }

OSErr ether_write(std::span<const uint8_t> frame) {
    queue(NET_CMD_PACKET, frame);
    return noErr;
}
