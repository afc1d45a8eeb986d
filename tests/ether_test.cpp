/*
 * Exercises the Ethernet driver from the Mac's side and from the network's side. The Ether tests
 * need no network: they call the driver directly or hand it a frame with ether_deliver. The Tunnel
 * tests first call open(), which lays a virtual cable and starts the driver with its UDP tunnel,
 * and they end early where no private network can be had. Incoming frames go from the sender
 * through UDP port 7000 and an interrupt to an attached handler, while outgoing ones are read as
 * raw packets at the cable's far end.
 */
#include "support/ether_fixture.h"

#include "emul_op.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;

const std::string OWN = "QZ\xC0\x00\x02\x07"s, NEIGHBOUR = "QZ\xC0\x00\x02\x09"s;

struct Ether : EtherFixture {
    // Delivers a frame to a handler of the test's own.
    void deliver(const std::string &frame, const TestMac::Routine &handler) {
        ASSERT_EQ(EtherOpen(0, 0x12345678), noErr);
        mac.routines[HANDLER] = handler;
        ether_deliver(EtherFrame(frame.begin(), frame.end()), {{0x0800, HANDLER}});
        // The handler holds the caller's checks, so a handler that never ran would otherwise pass
        // unnoticed.
        ASSERT_FALSE(mac.calls_of(HANDLER).empty());
    }
};

TEST_F(Ether, OpenBuildsTheDriversBlock) {
    const std::string frame = ether_frame("to....", "from..", 0x0800, "payload");
    deliver(frame, [&](M68kRegisters &r) {
        EXPECT_EQ(r.d[0], 0x0800);
        EXPECT_EQ(r.d[1], 7);
        EXPECT_EQ(r.a[3], r.a[4]);
        // The block is 52 bytes up to a4: 20 bytes of fields, 18 that open fills in, and the
        // frame's 14-byte header. The data pointers thus start just behind the header.
        const uint32_t block = r.a[4] - 52;
        EXPECT_EQ(mac_wget(block + 4), 7);
        EXPECT_EQ(mac_lget(block + 8), block + 20);
        EXPECT_EQ(mac_lget(block + 12), block + 30);
        // The last four bytes before the header are the second argument that deliver() gave to
        // EtherOpen.
        EXPECT_EQ(TestMac::bytes(block + 20, 32),
                  "\x20\x19\x22\x51\x20\x78\x08\xFC\x4E\xD0\0\0\0\0\x12\x34\x56\x78"s + frame.substr(0, 14));
    });

    // Makes the allocation of the driver's block fail, which open has to report instead of writing
    // through a null pointer.
    mac.routines[trap::NewPtrSysClear] = [](M68kRegisters &r) { r.a[0] = 0; };
    EXPECT_EQ(EtherOpen(0, 0), -23);
}

TEST_F(Ether, ReadPacketStaysInsideTheFrame) {
    // Only the low words of count and remaining matter, and the frame's real end limits both. With
    // skip 7 and a count of 1000, the ten payload bytes leave 3 to take.
    const struct {
        const char *name;
        uint32_t skip, destination, count, remaining;
        uint32_t taken;
        std::string copied;
    } cases[] = {
        {"part", 0, inbox, 4, 10, 4, "0123"},
        {"more than is left", 6, inbox, 100, 4, 4, "6789"},
        {"upper halves", 0, inbox, 0xABCD0002, 0xFFFF000A, 2, "01"},
        {"upper half of the bytes left", 0, inbox, 5, 0x00010000, 0, ""},
        {"forged count", 7, inbox, 1000, 1000, 3, "789"},
        {"forged position", 11, inbox, 4, 4, 0, ""},
        {"wild position", 0xFFFFFFF0, inbox, 4, 4, 0, ""},
        {"into ROM", 0, ROMBaseMac, 4, 10, 4, ""},
        {"across the end of RAM", 0, RAMSize - 2, 4, 10, 4, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mac_blkfill(inbox, 0, 16);
        deliver(ether_frame(OWN, NEIGHBOUR, 0x0800, "0123456789"), [&](M68kRegisters &r) {
            const uint32_t start = r.a[0] + c.skip;
            uint32_t source = start, destination = c.destination, count = c.count, remaining = c.remaining;
            EtherReadPacket(source, destination, count, remaining);
            // Source and destination go forward and both counters go down by the same amount, even
            // where the destination cannot be written and nothing is copied.
            EXPECT_THAT(
                (std::array{source - start, destination - c.destination, c.count - count, c.remaining - remaining}),
                testing::Each(c.taken));
        });
        // Runs one byte past the expected text. There the string yields its terminating zero,
        // which must match the cleared inbox, so one byte too many is noticed.
        for (uint32_t i = 0; i <= c.copied.size(); i++) EXPECT_EQ(mac_bget(c.destination + i), c.copied[i]);
    }

    // Once the handler has returned there is no frame.
    uint32_t source = 14, destination = inbox, count = 4, remaining = 4;
    EtherReadPacket(source, destination, count, remaining);
    EXPECT_EQ(count, 4);
}

TEST_F(Ether, AnswersWithoutATransport) {
    start();
    for (const uint16_t code : {245, 246, 247, 247, 248, 253}) EXPECT_EQ(control(code), noErr) << code;
    EXPECT_EQ(control(1), -1);
    EXPECT_EQ(output_of([&] { EXPECT_EQ(control(250), -17); }), "WARNING: Unknown EtherControl(250)\n");
    EtherInterrupt();

    ether_addr = {'c', 'a', 'r', 'd', '#', '1'};
    const uint32_t wds = wds_of({"to....from..ty"});
    EXPECT_EQ(control(249, 0, wds), noErr);
    // The driver puts the card's address over the source field in the caller's own buffer.
    EXPECT_EQ(TestMac::bytes(mac_lget(wds + 2), 14), "to....card#1ty");
    // Header and type must lie whole in the first piece: 13 bytes are refused although the pieces
    // together make 16.
    EXPECT_EQ(write({"to....from..t", "ype"}), -92);

    // The full answer is 18 bytes, the address and 12 zeros, cut to the room offered. Room 0x8000
    // gets all 18, so it is not taken as negative.
    for (const auto &[room, size] : {std::pair{6, 6}, {0, 0}, {100, 18}, {0x8000, 18}}) {
        mac_blkfill(inbox, '.', 20);
        mac_wput(pb + 34, room);
        EXPECT_EQ(control(252, 0, inbox), noErr);
        EXPECT_EQ(mac_wget(pb + 36), size);
        EXPECT_EQ(TestMac::bytes(inbox, 20),
                  ("card#1" + std::string(12, '\0')).substr(0, size) + std::string(20 - size, '.'));
    }
    EXPECT_EQ(control(252, 0, TestMac::UNMAPPED), paramErr);
}

// We are 192.0.2.7. Our neighbour 192.0.2.9 is whoever listens on the far end of the cable.
struct Tunnel : EtherFixture {
    bool open() {
        if (!in_private_network()) return false;
        plug_cable();
        // The fixed neighbour entry spares the host an address query on the wire, which nobody at
        // the far end would answer.
        shell("ip address add 192.0.2.7/24 dev near && ip neighbour add 192.0.2.9 lladdr 02:00:00:00:00:09 dev near");
        PrefsReplaceBool("udptunnel", true);
        PrefsReplaceInt32("udpport", 7000);
        start();
        // Port 0 lets the kernel pick the sender's own port; only the destination port matters to
        // the driver.
        sender = Peer::on_udp("127.0.0.1", 0, "192.0.2.7", 7000);
        return true;
    }

    Peer sender;
};

TEST_F(Tunnel, SendsEachFrameToTheHostThatItsAddressNames) {
    if (!open()) return;
    const Peer wire = Peer::on_wire("far");
    const auto header = [](const std::string &to) { return ether_frame(to, "source", 0x809B, ""); };

    EXPECT_EQ(write({header(BROADCAST)}), -95) << "there is no route yet";
    shell("ip route add default dev near");
    EXPECT_EQ(write({header("\x01\x00\x5E\x00\x00\x01"s)}), -91);
    // The address differs from the neighbour's only in its second byte. Without the right prefix,
    // the last four bytes are not taken as a host.
    EXPECT_EQ(write({header("QY\xC0\x00\x02\x09"s)}), -91);
    for (const uint32_t bad_piece : {TestMac::UNMAPPED, RAMSize - 2}) {
        const uint32_t wds = wds_of({header(NEIGHBOUR), "piece"});
        // Each entry is a word of length and a long pointer, so the second entry's pointer is at 6
        // + 2 = 8.
        mac_lput(wds + 8, bad_piece);
        EXPECT_EQ(control(249, 0, wds), paramErr);
    }

    const std::pair<std::string, std::string> cases[] = {
        {NEIGHBOUR, "\xC0\x00\x02\x09"s},
        {BROADCAST, "\xFF\xFF\xFF\xFF"},
        {"\x09\x00\x07\xFF\xFF\xFF"s, "\xFF\xFF\xFF\xFF"},
    };
    for (const auto &[card, host] : cases) {
        EXPECT_EQ(write({header(card), "three ", "pieces"}), noErr);
        const std::string packet = wire.receive().value();
        // The IP destination lies 16 bytes into the header that follows 14 bytes of Ethernet, and
        // the ports come right after it. 0x1B58 is 7000.
        EXPECT_EQ(packet.substr(30, 8), host + "\x1B\x58\x1B\x58") << "destination host, both ports";
        // The frame starts at 14 + 20 + 8 = 42, behind the Ethernet, IP and UDP headers.
        EXPECT_EQ(packet.substr(42), ether_frame(card, OWN, 0x809B, "three pieces"));
    }

    // A datagram with the longest frame must not be split on the way to the wire.
    shell("ip link set near mtu 1600 && ip link set far mtu 1600");
    // A frame of 1514 bytes makes an IP packet of 1542, more than the usual limit of 1500 but
    // within 1600.
    for (const LongWrite &long_write : long_writes()) {
        EXPECT_EQ(write(header(NEIGHBOUR), long_write), noErr);
        EXPECT_EQ(wire.receive().value().substr(42), ether_frame(NEIGHBOUR, OWN, 0x809B, long_write.payload));
    }
}

TEST_F(Tunnel, SendsOnlyAWholeHeaderOfTheFrameAsGathered) {
    if (!open()) return;
    shell("ip route add default dev near");
    const Peer wire = Peer::on_wire("far");
    for (const Overlap &overlap : overlaps) {
        SCOPED_TRACE(testing::Message() << overlap.length << " and " << overlap.next_piece.size());
        const auto [result, frame] = write_overlapped(NEIGHBOUR, overlap);
        EXPECT_EQ(result, overlap.result);
        if (result == noErr) {
            EXPECT_EQ(wire.receive().value().substr(42), frame);
        }
        // Nothing else went out before the next frame.
        const std::string next = ether_frame(NEIGHBOUR, std::string(ether_addr.begin(), ether_addr.end()), 0x809B, "");
        // The header already names our own address as its source, so the driver's rewriting leaves
        // it equal to what the wire must show. Anything sent by a refused write would be received
        // first instead.
        EXPECT_EQ(write({next}), noErr);
        EXPECT_EQ(wire.receive().value().substr(42), next);
    }
}

TEST_F(Tunnel, DeliversByType) {
    if (!open()) return;
    EXPECT_EQ(attach(0x0800), noErr);
    EXPECT_EQ(attach(0x0800, OTHER_HANDLER), -94);
    // Type 0 takes the frames whose type field is really a length, up to 1500. A field of 1501 is
    // neither a length nor an attached type.
    EXPECT_EQ(attach(0, OTHER_HANDLER), noErr);
    // A null handler is accepted, but its frames must be dropped and never lead to a call of
    // address 0.
    EXPECT_EQ(attach(0x0806, 0), noErr);
    EXPECT_EQ(attach(0x809B), noErr);
    EXPECT_EQ(detach(0x809B), noErr);
    EXPECT_EQ(detach(0x809B), -94);

    sender.send(ether_frame(BROADCAST, OWN, 0x0800, "our own"));
    // The unwanted frames go out first, so if one were delivered it would stand ahead of the two
    // expected ones.
    for (const uint16_t type : {0x0806, 0x809B, 1501}) sender.send(ether_frame(OWN, NEIGHBOUR, type, "unwanted"));
    const std::string typed = ether_frame(OWN, NEIGHBOUR, 0x0800, "");
    const std::string counted = ether_frame(OWN, NEIGHBOUR, 1500, std::string(1500, 'x'));
    sender.send(typed);
    sender.send(counted);
    ASSERT_TRUE(receive(2));
    EXPECT_THAT(received, ElementsAre(typed, counted));
    EXPECT_EQ(mac.calls_of(OTHER_HANDLER).at(0).d[0], 1500);
    EXPECT_TRUE(mac.calls_of(0).empty());

    // A reset forgets the attached handlers, so the detach that follows finds none.
    EtherReset();
    EXPECT_EQ(detach(0x0800), -94);
}

TEST_F(Tunnel, DeliversWhileMacOSStartsUp) {
    if (!open()) return;
    attach(0x0800);
    const std::string frame = ether_frame(OWN, NEIGHBOUR, 0x0800, "early");
    sender.send(frame);
    ASSERT_TRUE(eventually([] { return InterruptFlags & IRQSRC_ETHER; }));
    M68kRegisters r{};
    EmulOp(EOP_INTERRUPT, &r);
    EXPECT_THAT(received, ElementsAre(frame));
}

TEST_F(Tunnel, GetsPastShortAndOversizedDatagrams) {
    if (!open()) return;
    attach(0x0800);
    const std::string huge = ether_frame(OWN, NEIGHBOUR, 0x0800, std::string(60000, 'x'));
    // Sizes 0, 1, 13 and 5 are less than a header and are dropped. The 60000 bytes are cut to
    // 1514, a header and 1500 bytes of data.
    for (const size_t size : {0, 1, 13, 60000, 5, 20}) sender.send(huge.substr(0, size));
    ASSERT_TRUE(receive(2));
    EXPECT_THAT(received, ElementsAre(huge.substr(0, 1514), huge.substr(0, 20)));
}

TEST_F(Tunnel, LetsTheMacGoOnDuringAFlood) {
    if (!open()) return;
    attach(0x0800);
    const std::string frame = ether_frame(OWN, NEIGHBOUR, 0x0800, "");
    // Each delivery brings the next frame, so a driver that emptied its socket before returning
    // would stay in one interrupt until all 1000 had come.
    mac.routines[HANDLER] = [&](M68kRegisters &) {
        received.push_back(frame);
        if (received.size() < 1000) sender.send(frame);
    };
    sender.send(frame);
    ASSERT_TRUE(receive(1));
    EXPECT_LT(received.size(), 1000);
    EXPECT_TRUE(receive(1000));
}

TEST_F(Tunnel, ReceiverSleepsUntilTheMacHasTakenTheDatagrams) {
    if (!open()) return;
    sender.send(ether_frame(OWN, NEIGHBOUR, 0x0800, ""));
    ASSERT_TRUE(eventually([] { return InterruptFlags & IRQSRC_ETHER; }));
    // Clears the flag without taking the datagram. A receiver that kept polling would see it still
    // waiting and raise the flag again.
    ClearInterruptFlag(IRQSRC_ETHER);
    // In the stat line the thread's state follows its name in parentheses, and S means sleeping.
    EXPECT_TRUE(
        eventually([] { return shell("cat /proc/1/task/*/stat").find("(UDP Receiver) S") != std::string::npos; }));
    EXPECT_FALSE(InterruptFlags & IRQSRC_ETHER);
}

TEST_F(Tunnel, ReceivesAgainAfterARestartFromInsideAHandler) {
    if (!open()) return;
    struct NeverReturns {};
    // Leaves the driver in the middle of a delivery, as a Mac restarted by its handler would. The
    // reset has to undo whatever that delivery left open.
    mac.routines[OTHER_HANDLER] = [](M68kRegisters &) { throw NeverReturns{}; };
    attach(0x0800, OTHER_HANDLER);
    const std::string frame = ether_frame(OWN, NEIGHBOUR, 0x0800, "");
    sender.send(frame);
    ASSERT_THROW(receive(1), NeverReturns);

    EtherReset();
    attach(0x0800);
    sender.send(frame);
    EXPECT_TRUE(receive(1));
}

TEST_F(Tunnel, StaysOffWhileItsPortIsTaken) {
    if (!open()) return;
    EtherExit();
    sender = Peer::on_udp("0.0.0.0", 7000, "127.0.0.1", 7000);
    testing::internal::CaptureStderr();
    start();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("bind: "));
    // Nothing is attached, so the answer tells the modes apart: noErr without a tunnel, -94 once
    // it runs.
    EXPECT_EQ(detach(0x0800), noErr);

    EtherExit();
    // Dropping the old peer closes its socket and frees port 7000 for the next start.
    sender = {};
    start();
    EXPECT_EQ(detach(0x0800), -94);
}

}  // namespace
