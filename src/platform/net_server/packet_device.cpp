#include "platform/net_server/packet_device.h"

#include <arpa/inet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace {

constexpr size_t MAX_PACKET = 65536;
// Linux sets no limit of its own, and keeps each group in the kernel's memory.
constexpr size_t MAX_GROUPS = 256;

[[noreturn]] void fail(const std::string &what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

PacketDevice::PacketDevice(const std::string &interface) {
    // With no protocol yet the socket is deaf, so that nothing from other interfaces gets in before the bind.
    link = Descriptor(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0));
    if (!link) fail("cannot open a packet socket, which needs CAP_NET_RAW");

    index = if_nametoindex(interface.c_str());
    sockaddr_ll own = {.sll_family = AF_PACKET, .sll_protocol = htons(ETH_P_ALL), .sll_ifindex = index};
    socklen_t size = sizeof own;
    auto *name = reinterpret_cast<sockaddr *>(&own);
    if (index == 0 || bind(link.get(), name, size) != 0 || getsockname(link.get(), name, &size) != 0) {
        fail("cannot open the interface " + interface);
    }
    device_type = own.sll_hatype == ARPHRD_ETHER ? NET_DEVICE_ETHERNET : NET_DEVICE_OTHER;
    std::copy_n(own.sll_addr, hardware_address.size(), hardware_address.begin());
}

void PacketDevice::send(std::unique_ptr<NetPacket> packet) {
    // As on the wire, a frame that cannot go now is lost.
    const auto frame = packet->block_at(0);
    if (frame.size() == packet->size()) ::send(link.get(), frame.data(), frame.size(), MSG_DONTWAIT);
}

void PacketDevice::add_multicast(const HardwareAddress &group) {
    const std::lock_guard lock(groups_lock);
    if (groups.size() == MAX_GROUPS && !groups.contains(group)) return;
    if (groups[group]++ == 0) change_membership(PACKET_ADD_MEMBERSHIP, group);
}

void PacketDevice::remove_multicast(const HardwareAddress &group) {
    const std::lock_guard lock(groups_lock);
    const auto joined = groups.find(group);
    if (joined == groups.end() || --joined->second > 0) return;
    groups.erase(joined);
    change_membership(PACKET_DROP_MEMBERSHIP, group);
}

void PacketDevice::change_membership(int option, const HardwareAddress &group) {
    packet_mreq request = {.mr_ifindex = index, .mr_type = PACKET_MR_MULTICAST, .mr_alen = ETH_ALEN};
    std::ranges::copy(group, request.mr_address);
    setsockopt(link.get(), SOL_PACKET, option, &request, sizeof request);
}

void PacketDevice::receive() {
    uint8_t frame[MAX_PACKET];
    sockaddr_ll sender;
    socklen_t size = sizeof sender;
    const ssize_t length =
        recvfrom(link.get(), frame, sizeof frame, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&sender), &size);
    // Linux also shows what the host itself sends, which a card does not receive.
    if (length < 0 || sender.sll_pkttype == PACKET_OUTGOING) return;

    BStandardPacket packet(length);
    packet.write(0, std::span(frame, length));
    offer_to_handlers(packet);
}
