// Mac OS's ADB data area, with service routines that keep the packets they are given.
#pragma once

#include <gtest/gtest.h>

#include "adb.h"
#include "support/test_mac.h"

class ADBListener {
public:
    using Bytes = std::vector<uint8_t>;
    using Packets = std::vector<Bytes>;

    static constexpr uint32_t KEYBOARD_ROUTINE = 0x5000, MOUSE_ROUTINE = 0x6000;

    explicit ADBListener(TestMac &mac) : base(mac.allocate(0x180)) {
        ADBInit();
        mac_lput(0x0CF8, base);
        mac_lput(base + 4, KEYBOARD_ROUTINE);
        mac_lput(base + 16, MOUSE_ROUTINE);
        mac.routines[KEYBOARD_ROUTINE] = [this](M68kRegisters &r) { key_codes.push_back(counted(r.a[0]).at(0)); };
        mac.routines[MOUSE_ROUTINE] = [this](M68kRegisters &r) { mouse_packets.push_back(counted(r.a[0])); };
    }

    static Bytes counted(uint32_t buffer) {
        const std::string bytes = TestMac::bytes(buffer + 1, mac_bget(buffer));
        return {bytes.begin(), bytes.end()};
    }

    // Each takes an interrupt, and returns everything so far.
    const Bytes &keys() { return ADBInterrupt(), key_codes; }
    const Packets &mouse() { return ADBInterrupt(), mouse_packets; }

    const uint32_t base;
    Bytes key_codes;
    Packets mouse_packets;
};
