// A network of a test's own, from which no packet can reach the machine's, and the means to talk on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor.h"

// A test that opens a socket begins with `if (!in_private_network()) return;`. The call runs the whole test again in
// new namespaces, takes over its result and gives false. In there it gives true: only "lo" exists, the host is called
// "localhost", and every process ends with the test, at the latest after `limit`.
bool in_private_network(std::chrono::seconds limit = std::chrono::seconds(90));

// Runs a line of the shell, which must succeed.
std::string shell(const std::string &line);

// Joins two new interfaces, "near" and "far". Neither has an IP address, and Linux itself sends nothing on them.
void plug_cable();
inline const std::string NEAR_CARD("\x02\0\0\0\0\x01", 6);
inline const std::string FAR_CARD("\x02\0\0\0\0\x02", 6);
inline const std::string BROADCAST(6, '\xFF');

std::string ether_frame(const std::string &to, const std::string &from, uint16_t type, const std::string &payload);

// A socket that sends to one place and takes what comes.
class Peer {
public:
    // Whole frames on an interface.
    static Peer on_wire(const std::string &interface);
    // Datagrams from one UDP address to another.
    static Peer on_udp(const std::string &own, uint16_t own_port, const std::string &other, uint16_t other_port);

    void send(const std::string &bytes) const;
    std::optional<std::string> receive(int milliseconds = 30'000) const;

private:
    Descriptor link;
    std::vector<char> destination;
};
