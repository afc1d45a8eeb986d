// The Ethernet driver, and the two ways that its frames can travel: the UDP tunnel and the host link.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "macos_defs.h"

void EtherInit();
void EtherExit();
void EtherReset();
void EtherInterrupt();

OSErr EtherOpen(uint32_t pb, uint32_t dce);
OSErr EtherControl(uint32_t pb, uint32_t dce);
// A0, A3, D3 and D1 of a protocol handler that reads from the frame being delivered. `source` is a position in it.
void EtherReadPacket(uint32_t &source, uint32_t &destination, uint32_t &count, uint32_t &remaining);

// What the driver shares with its transports

constexpr OSErr eMultiErr = -91;
constexpr OSErr eLenErr = -92;
constexpr OSErr lapProtErr = -94;
constexpr OSErr excessCollsns = -95;

// The driver's own fields of a parameter block
constexpr uint32_t eProtType = 28, eMultiAddr = 28, ePointer = 30, eBuffSize = 34, eDataSize = 36;

using EtherAddress = std::array<uint8_t, 6>;
using EtherFrame = std::vector<uint8_t>;
// The Mac address of the protocol handler for each Ethernet type.
using EtherProtocols = std::map<uint16_t, uint32_t>;
using prot_entry = EtherProtocols::value_type;

inline EtherAddress ether_addr;

// Up to 1500 the type field is an IEEE 802.3 length, and all such frames go to the handler for 0.
constexpr uint16_t ether_protocol_key(uint16_t type) { return type > 1500 ? type : 0; }

// Calls the frame's protocol handler, if it has one.
void ether_deliver(std::span<const uint8_t> frame, const EtherProtocols &protocols);

// The host's side of the tunnel

// In host byte order.
uint32_t ether_host_address();
bool ether_start_udp_thread(int socket);
void ether_stop_udp_thread();
// Lets the receiver look at the socket again.
void ether_udp_taken();

// The host link

// Looks for the add-on in the network server, and offers to put it there. False once the user knows that it failed.
bool ether_find_addon();
// Adds it to the network settings and restarts the server.
void ether_install_addon();

bool ether_init();
void ether_exit();
void ether_reset();
void ether_deliver_ring();
OSErr ether_add_multicast(uint32_t pb);
OSErr ether_del_multicast(uint32_t pb);
OSErr ether_attach_ph(uint16_t type, uint32_t handler);
OSErr ether_detach_ph(uint16_t type);
// Queues a frame of at least a header.
OSErr ether_write(std::span<const uint8_t> frame);
