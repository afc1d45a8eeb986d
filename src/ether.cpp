// The .ENET driver, and the tunnel that carries each of its frames in one UDP datagram.
#include "ether.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "big_endian.h"
#include "cpu_emulation.h"
#include "emul_op.h"
#include "m68k_code.h"
#include "mac_memory.h"
#include "macos_util.h"
#include "prefs.h"

namespace {

enum ControlCode : uint16_t {
    ENetDelMulti = 245,
    ENetAddMulti = 246,
    ENetAttachPH = 247,
    ENetDetachPH = 248,
    ENetWrite = 249,
    ENetGetInfo = 252,
    ENetSetGeneral = 253,
};

constexpr uint32_t INFO_SIZE = 18;

// A frame begins with its destination, its source and its type.
constexpr uint32_t FRAME_SOURCE = 6, FRAME_TYPE = 12, HEADER_SIZE = 14;
constexpr uint32_t MAX_FRAME = 1514;

// An entry of a write data structure
constexpr uint32_t entryLength = 0, entryPtr = 2, WDS_ENTRY_SIZE = 6;

// The driver's block in the system heap. It begins with a deferred task that would complete a request.
namespace block {
constexpr uint32_t READ_HEADER = DONE_TASK_SIZE, READ_PACKET = 52;
constexpr uint32_t SIZE = 76;
}  // namespace block

constexpr Words read_routines = {
    0x6010,                 // ReadPacket: bra.s   2f
    0x3003,                 // ReadRest:   move.w  d3,d0
    0x9041,                 //             sub.w   d1,d0
    0x4A43,                 //             tst.w   d3
    0x6702,                 //             beq.s   1f
    EOP_ETHER_READ_PACKET,  //
    0x3600,                 // 1:          move.w  d0,d3
    0x7000,                 //             moveq   #0,d0
    RTS,                    //             rts
    EOP_ETHER_READ_PACKET,  // 2:
    0x4A43,                 //             tst.w   d3
    RTS,                    //             rts
};
static_assert(block::READ_PACKET + size_in_bytes(read_routines) == block::SIZE);

// A card on the tunnel is called "QZ" followed by its host's IPv4 address, so a frame's destination says where to send.
constexpr std::array<uint8_t, 2> TUNNEL_PREFIX = {'Q', 'Z'};
constexpr EtherAddress BROADCAST = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr EtherAddress APPLETALK_BROADCAST = {0x09, 0x00, 0x07, 0xFF, 0xFF, 0xFF};
// A flood must not hold the Mac in one interrupt. What is left raises the next.
constexpr int DATAGRAMS_PER_INTERRUPT = 64;

bool net_open;
bool udp_tunnel;
int udp_socket = -1;
uint16_t udp_port;
EtherProtocols udp_protocols;

uint32_t ether_data;
EtherFrame frame_in_delivery;

bool link_open() { return net_open && !udp_tunnel; }

bool begins_with(std::span<const uint8_t> bytes, std::span<const uint8_t> start) {
    return bytes.size() >= start.size() && std::ranges::equal(bytes.first(start.size()), start);
}

sockaddr_in tunnel_end(uint32_t host) {
    return {.sin_family = AF_INET, .sin_port = htons(udp_port), .sin_addr = {htonl(host)}};
}

bool open_tunnel() {
    udp_port = PrefsFindInt32("udpport");
    udp_socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (udp_socket < 0) {
        std::perror("socket");
        return false;
    }
    const sockaddr_in any = tunnel_end(INADDR_ANY);
    if (bind(udp_socket, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0) {
        std::perror("bind");
        return false;
    }
    const int on = 1;
    setsockopt(udp_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

    ether_addr = {TUNNEL_PREFIX[0], TUNNEL_PREFIX[1]};
    store_big(&ether_addr[TUNNEL_PREFIX.size()], ether_host_address());
    return ether_start_udp_thread(udp_socket);
}

void close_socket() {
    if (udp_socket >= 0) close(std::exchange(udp_socket, -1));
}

std::optional<uint32_t> destination_host(std::span<const uint8_t> frame) {
    if (frame.size() < sizeof(EtherAddress)) return {};
    if (begins_with(frame, TUNNEL_PREFIX)) return load_big<uint32_t>(&frame[TUNNEL_PREFIX.size()]);
    if (begins_with(frame, APPLETALK_BROADCAST) || begins_with(frame, BROADCAST)) return INADDR_BROADCAST;
    return {};
}

OSErr udp_write(std::span<const uint8_t> frame) {
    const auto host = destination_host(frame);
    if (!host) return eMultiErr;
    const sockaddr_in to = tunnel_end(*host);
    const auto sent =
        sendto(udp_socket, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    return sent < 0 ? excessCollsns : noErr;
}

void ether_udp_read(std::span<const uint8_t> frame) {
    // Our own broadcasts come back to us.
    if (!begins_with(frame.subspan(FRAME_SOURCE), ether_addr)) ether_deliver(frame, udp_protocols);
}

void deliver_datagrams() {
    for (int taken = 0; taken < DATAGRAMS_PER_INTERRUPT; taken++) {
        uint8_t frame[MAX_FRAME];
        const ssize_t length = recv(udp_socket, frame, sizeof frame, 0);
        if (length < HEADER_SIZE) break;
        ether_udp_read(std::span(frame, length));
    }
    ether_udp_taken();
}

OSErr attach_handler(uint16_t type, uint32_t handler) {
    if (!net_open) return noErr;
    if (!udp_tunnel) return ether_attach_ph(type, handler);
    return udp_protocols.insert(prot_entry{type, handler}).second ? noErr : lapProtErr;
}

OSErr detach_handler(uint16_t type) {
    if (!net_open) return noErr;
    if (!udp_tunnel) return ether_detach_ph(type);
    return udp_protocols.erase(type) ? noErr : lapProtErr;
}

// Joins the pieces that a write data structure lists into one frame. Pieces are added while the frame is shorter than
// the longest that Ethernet carries, and the last is cut to fit.
OSErr gather(uint32_t wds, EtherFrame &frame) {
    for (uint32_t entry = wds; frame.size() < MAX_FRAME; entry += WDS_ENTRY_SIZE) {
        if (!mac_readable(entry, sizeof(uint16_t))) return paramErr;
        const uint32_t length = std::min<uint32_t>(mac_wget(entry + entryLength), MAX_FRAME - frame.size());
        if (length == 0) break;
        const auto piece = mac_readable(mac_lget(entry + entryPtr), length);
        if (!piece) return paramErr;
        frame.insert(frame.end(), piece->begin(), piece->end());
    }
    return noErr;
}

OSErr write_frame(uint32_t wds) {
    if (mac_wget(wds + entryLength) < HEADER_SIZE) return eLenErr;
    if (!mac_blkput(mac_lget(wds + entryPtr) + FRAME_SOURCE, ether_addr.data(), ether_addr.size())) return paramErr;
    if (!net_open) return noErr;
    // The address may have landed on the write data structure itself, so the frame is judged as it is gathered.
    EtherFrame frame;
    if (const OSErr error = gather(wds, frame)) return error;
    if (frame.size() < HEADER_SIZE) return eLenErr;
    std::ranges::copy(ether_addr, frame.begin() + FRAME_SOURCE);
    return udp_tunnel ? udp_write(frame) : ether_write(frame);
}

OSErr get_info(uint32_t pb) {
    // The counters behind the address stay 0.
    uint8_t info[INFO_SIZE] = {};
    std::ranges::copy(ether_addr, info);
    const uint32_t size = std::min(mac_wget(pb + eBuffSize), INFO_SIZE);
    mac_wput(pb + eDataSize, size);
    return mac_blkput(mac_lget(pb + ePointer), info, size) ? noErr : paramErr;
}

}  // namespace

void EtherInit() {
    udp_tunnel = PrefsFindBool("udptunnel");
    net_open = udp_tunnel ? open_tunnel() : ether_init();
    if (!net_open) close_socket();
}

void EtherExit() {
    if (link_open()) ether_exit();
    if (udp_socket >= 0) ether_stop_udp_thread();
    close_socket();
    net_open = false;
    udp_protocols.clear();
    ether_addr = {};
    ether_data = 0;
}

void EtherReset() {
    udp_protocols.clear();
    ether_reset();
    // The Mac may have restarted from inside a handler, for which the receiver would wait for ever.
    if (udp_socket >= 0) ether_udp_taken();
}

void EtherInterrupt() {
    if (link_open()) return ether_deliver_ring();
    if (net_open) deliver_datagrams();
}

OSErr EtherOpen(uint32_t /*pb*/, uint32_t dce) {
    const uint32_t data = NewPtrSysClear(block::SIZE);
    if (!data) return openErr;
    ether_data = build_done_task(data);
    mac_lput(data + doneDCE, dce);
    mac_put_words(data + block::READ_PACKET, read_routines);
    return noErr;
}

OSErr EtherControl(uint32_t pb, uint32_t /*dce*/) {
    switch (const uint16_t code = mac_wget(pb + csCode)) {
    case killCode: return qErr;
    case ENetDelMulti: return link_open() ? ether_del_multicast(pb) : noErr;
    case ENetAddMulti: return link_open() ? ether_add_multicast(pb) : noErr;
    case ENetAttachPH: return attach_handler(mac_wget(pb + eProtType), mac_lget(pb + ePointer));
    case ENetDetachPH: return detach_handler(mac_wget(pb + eProtType));
    case ENetWrite: return write_frame(mac_lget(pb + ePointer));
    case ENetGetInfo: return get_info(pb);
    case ENetSetGeneral: return noErr;
    default: std::printf("WARNING: Unknown EtherControl(%d)\n", code); return controlErr;
    }
}

void EtherReadPacket(uint32_t &source, uint32_t &destination, uint32_t &count, uint32_t &remaining) {
    const auto rest = std::span(frame_in_delivery).subspan(std::min<size_t>(source, frame_in_delivery.size()));
    // The two counts are words, whatever their registers hold above.
    const uint32_t length = std::min<size_t>({uint16_t(count), uint16_t(remaining), rest.size()});
    // Bytes read into ROM or nowhere are still taken: that is one way for a handler to skip them.
    if (length) mac_blkput(destination, rest.data(), length);
    source += length;
    destination += length;
    count -= length;
    remaining -= length;
}

void ether_deliver(std::span<const uint8_t> frame, const EtherProtocols &protocols) {
    if (!ether_data || frame.size() < HEADER_SIZE) return;
    const uint16_t type = load_big<uint16_t>(&frame[FRAME_TYPE]);
    const auto protocol = protocols.find(ether_protocol_key(type));
    if (protocol == protocols.end() || protocol->second == 0) return;

    mac_blkput(ether_data + block::READ_HEADER, frame.data(), HEADER_SIZE);
    M68kRegisters r = {};
    r.d[0] = type;
    r.d[1] = frame.size() - HEADER_SIZE;
    r.a[0] = HEADER_SIZE;
    r.a[3] = r.a[4] = ether_data + block::READ_PACKET;  // which is also the end of the header

    // A handler that lets interrupts in may be given the next frame before it has read this one.
    EtherFrame interrupted = std::exchange(frame_in_delivery, {frame.begin(), frame.end()});
    Execute68k(protocol->second, &r);
    frame_in_delivery = std::move(interrupted);
}
