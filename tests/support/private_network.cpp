/*
 * Gives a test a network that holds only what the test builds. in_private_network() sends the test
 * through run_test_in_namespaces() and, in the second run, readies the host name and the loopback.
 * Only then may plug_cable() make its interfaces, since they inherit the IPv6 setting made there.
 * Peers differ in how their socket is bound; send() and receive() then work the same for both.
 */
#include "support/private_network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>

#include "support/namespaces.h"
#include "support/process.h"
#include "support/scratch.h"

namespace {

constexpr char OUTER_NETWORK[] = "VANTOR_TEST_OUTER_NETWORK";

sockaddr_in udp_address(const std::string &host, uint16_t port) {
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {inet_addr(host.c_str())}};
}

template <typename Address>
Descriptor bound_socket(int family, int type, const Address &address) {
    Descriptor link(socket(family, type | SOCK_CLOEXEC, 0));
    EXPECT_EQ(bind(link.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    return link;
}

}  // namespace

bool in_private_network(std::chrono::seconds limit) {
    const std::string own_network = std::filesystem::read_symlink("/proc/self/ns/net");
    const char *outer_network = std::getenv(OUTER_NETWORK);
    // The second run is known by three signs: the variable is set, the network differs from the
    // one it names, and the test is process 1 of its PID namespace. If one is missing, the test is
    // still outside.
    if (!outer_network || own_network == outer_network || getpid() != 1) {
        run_test_in_namespaces({"--map-root-user", "--net", "--uts", "--pid", "--mount-proc", "--kill-child"},
                               {OUTER_NETWORK + ("=" + own_network)}, limit);
        return false;
    }
    const std::string name = "localhost";
    EXPECT_EQ(sethostname(name.data(), name.size()), 0);
    // Interfaces made later inherit this. With IPv6 on, Linux would send its own neighbour and
    // router messages on the cable.
    std::ofstream("/proc/sys/net/ipv6/conf/default/disable_ipv6") << 1;
    shell("ip link set lo up");
    return true;
}

std::string shell(const std::string &line) { return run({"sh", "-c", "PATH=$PATH:/usr/sbin:/sbin; " + line}); }

void plug_cable() {
    shell(
        "ip link add name near address 02:00:00:00:00:01 type veth peer name far address 02:00:00:00:00:02"
        " && ip link set near up && ip link set far up");
    // `ip` shows "lo" as UNKNOWN, so 2 means both ends. grep exits with 1 when it counts 0, which
    // shell() would take for a failure.
    EXPECT_TRUE(eventually([] { return shell("ip -o link | grep -c 'state UP' || true") == "2\n"; }));
}

std::string ether_frame(const std::string &to, const std::string &from, uint16_t type, const std::string &payload) {
    // High byte first: 0x0800 becomes 08 00.
    return to + from + char(type >> 8) + char(type) + payload;
}

Peer Peer::on_wire(const std::string &interface) {
    const int index = if_nametoindex(interface.c_str());
    Peer peer;
    peer.link = bound_socket(AF_PACKET, SOCK_RAW, sockaddr_ll{AF_PACKET, htons(ETH_P_ALL), index});
    return peer;
}

Peer Peer::on_udp(const std::string &own, uint16_t own_port, const std::string &other, uint16_t other_port) {
    Peer peer;
    peer.link = bound_socket(AF_INET, SOCK_DGRAM, udp_address(own, own_port));
    const sockaddr_in to = udp_address(other, other_port);
    peer.destination.assign(reinterpret_cast<const char *>(&to), reinterpret_cast<const char *>(&to + 1));
    return peer;
}

void Peer::send(const std::string &bytes) const {
    const auto *to = reinterpret_cast<const sockaddr *>(destination.data());
    // A wire peer has an empty destination: its frames leave by the interface that the socket is
    // bound to.
    EXPECT_EQ(sendto(link.get(), bytes.data(), bytes.size(), 0, to, destination.size()), ssize_t(bytes.size()));
}

std::optional<std::string> Peer::receive(int milliseconds) const {
    pollfd source = {.fd = link.get(), .events = POLLIN};
    // Nothing in time gives no value, whereas a failed recv() gives an empty string.
    if (poll(&source, 1, milliseconds) != 1) return {};
    std::string bytes(65536, '\0');
    bytes.resize(std::max<ssize_t>(recv(link.get(), bytes.data(), bytes.size(), 0), 0));
    return bytes;
}
