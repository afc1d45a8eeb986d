// The Ethernet driver as a Mac protocol sees it.
#pragma once

#include <gmock/gmock.h>

#include "ether.h"
#include "interrupts.h"
#include "prefs.h"
#include "support/private_network.h"
#include "support/test_mac.h"

struct EtherFixture : testing::Test {
    static constexpr uint32_t HANDLER = 0x1000, OTHER_HANDLER = 0x2000;

    // Both handlers read the whole frame and add it to `received`.
    EtherFixture() {
        mac.routines[HANDLER] = mac.routines[OTHER_HANDLER] = [this](M68kRegisters &r) {
            const std::string header = TestMac::bytes(r.a[3] - 14, 14);
            r.a[3] = inbox;
            r.d[3] = 2000;
            EtherReadPacket(r.a[0], r.a[3], r.d[3], r.d[1]);
            received.push_back(header + TestMac::bytes(inbox, r.a[3] - inbox));
        };
    }
    ~EtherFixture() override { EtherExit(); }

    void start() {
        EtherInit();
        ASSERT_EQ(EtherOpen(0, 0), noErr);
    }

    OSErr control(uint16_t code, uint16_t type = 0, uint32_t pointer = 0) {
        mac_wput(pb + 26, code);
        mac_wput(pb + 28, type);
        mac_lput(pb + 30, pointer);
        return EtherControl(pb, 0);
    }
    OSErr attach(uint16_t type, uint32_t handler = HANDLER) { return control(247, type, handler); }
    OSErr detach(uint16_t type) { return control(248, type); }

    uint32_t wds_of(const std::vector<std::string> &pieces) {
        const uint32_t wds = mac.allocate(pieces.size() * 6 + 2);
        for (uint32_t entry = wds; const std::string &piece : pieces) {
            mac_wput(entry, piece.size());
            mac_lput(entry + 2, mac.place(piece));
            entry += 6;
        }
        return wds;
    }
    OSErr write(const std::vector<std::string> &pieces) { return control(249, 0, wds_of(pieces)); }

    // Writes of more than Ethernet carries: the pieces behind a header, and what goes out of them behind it.
    struct LongWrite {
        std::vector<std::string> pieces;
        std::string payload;
    };
    static std::vector<LongWrite> long_writes() {
        const std::string full(1500, 'x'), nearly(1499, 'x');
        return {
            {{full, std::string(60, '\0')}, full},
            {{nearly, "more"}, nearly + "m"},
            {{std::string(3000, 'x')}, full},
            {std::vector<std::string>(2000, "x"), full},
        };
    }
    OSErr write(const std::string &header, const LongWrite &write) {
        std::vector<std::string> pieces = {header};
        pieces.insert(pieces.end(), write.pieces.begin(), write.pieces.end());
        return control(249, 0, wds_of(pieces));
    }

    // A frame that lies just before its write data structure, so that the card's address, stamped into the frame, ends
    // on the first entry's length and leaves it as the address's last two bytes. A second entry may follow. Only a
    // whole header may go out, and it carries the card's address even where the stamp is not in the frame's first
    // piece.
    struct Overlap {
        uint16_t length;
        std::string_view next_piece;
        OSErr result;
    };
    static constexpr Overlap overlaps[] = {
        {0, "", eLenErr},
        {1, "", eLenErr},
        {13, "", eLenErr},
        {4, "\x02\x09nobod", eLenErr},
        {14, "", noErr},
        {60, "", noErr},
        {4, "\x02\x09nobody\x80\x9Btail", noErr},
    };
    // Answers the write, and the frame that should go out of it.
    std::pair<OSErr, std::string> write_overlapped(const std::string &destination, const Overlap &overlap) {
        ether_addr[4] = overlap.length >> 8;
        ether_addr[5] = overlap.length & 0xFF;
        const std::string address(ether_addr.begin(), ether_addr.end());
        const uint32_t frame = mac.place(destination + "from" + std::string(14, '\0')), wds = frame + 10;
        mac_wput(wds, 20);
        mac_lput(wds + 2, frame);
        mac_wput(wds + 6, overlap.next_piece.size());
        mac_lput(wds + 8, mac.place(overlap.next_piece));
        const OSErr result = control(249, 0, wds);
        EXPECT_EQ(TestMac::bytes(frame + 6, 6), address);
        std::string sent = TestMac::bytes(frame, overlap.length) + std::string(overlap.next_piece);
        if (sent.size() >= 12) sent.replace(6, 6, address);
        return {result, sent};
    }

    // Serves interrupts as they are raised, until that many frames have come in all.
    bool receive(size_t count) {
        return eventually([&] {
            if (InterruptFlags & IRQSRC_ETHER) {
                ClearInterruptFlag(IRQSRC_ETHER);
                EtherInterrupt();
            }
            return received.size() >= count;
        });
    }

    TestMac mac;
    const uint32_t pb = mac.allocate(50), inbox = mac.allocate(2000);
    std::vector<std::string> received;
};
