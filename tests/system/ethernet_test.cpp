/*
 * Tests the Mac's network through the UDP tunnel and through the net server, inside a private
 * network with a virtual cable from near to far. The test, or a second Mac, sits at the other end
 * and sends orders such as echo, join or quit to a Mac in the answering role. Frames may get lost,
 * so the test sends an order again until its effect shows. The set-up test needs no cable; it
 * checks the question that comes before the settings are changed.
 */
#include <gmock/gmock.h>

#include <csignal>
#include <random>

#include "net_buffer.h"
#include "platform/network.h"
#include "rom/ethernet_roles.h"
#include "support/private_network.h"
#include "support/virtual_display.h"
#include "system/test_rom.h"

namespace {

using namespace std::string_literals;
using testing::HasSubstr;

// The other end of a talk with a Mac in the answering role.
struct Caller {
    // In EthernetLink this stays unset until plug_in() has laid the cable.
    Peer peer;
    std::string own_card, mac_card;

    std::string frame(char kind, const std::string &body = "") const {
        // The receiver's card goes first. An answer has the two cards the other way round, as
        // hears() expects.
        return ether_frame(mac_card, own_card, TEST_ETHER_TYPE, kind + body);
    }

    // A busy Mac drops frames, so each is repeated until it has had its effect.
    bool repeat_until(const std::string &frame, const std::function<bool()> &done) const {
        return eventually([&] {
            peer.send(frame);
            return done();
        });
    }

    // Reads on past frames of other kinds and late answers to earlier orders, and gives up at the
    // first pause.
    bool hears(const std::string &body) const {
        while (const auto heard = peer.receive(10)) {
            if (heard == ether_frame(own_card, mac_card, TEST_ETHER_TYPE, char(FRAME_REPLY) + body)) return true;
        }
        return false;
    }

    bool gets_echo(const std::string &body) const {
        return repeat_until(frame(FRAME_ECHO, body), [&] { return hears(body); });
    }

    void dismiss(Process &vantor) const {
        repeat_until(frame(FRAME_QUIT), [&] { return !vantor.running(); });
    }

    // Half of it is meant for the Mac's protocol handler.
    void send_noise(size_t shortest, size_t longest) const {
        std::mt19937 random(1);
        for (int count = 0; count < 600; count++) {
            // Two sizes in three are spread up to longest, the third stays within 20 bytes of
            // shortest: 14 and 4000 give 14 to 3999 or 14 to 33.
            const size_t size = shortest + random() % (count % 3 ? longest - shortest : 20);
            std::string noise = count % 2 ? frame('?') : "";
            while (noise.size() < size) noise += char(random());
            peer.send(noise.substr(0, size));
        }
    }
};

TEST(EthernetTunnel, JoinsTwoMacs) {
    if (!in_private_network()) return;
    // This process holds the second network open. Each exec keeps the pid, and "ready" is printed
    // from inside, so the pid names the new network by the time it is used.
    Process other_host({"unshare", "--net", "sh", "-c", "echo ready; exec sleep 120"});
    ASSERT_TRUE(other_host.wait_for_output("ready"));
    const std::string other = std::to_string(other_host.pid());
    plug_cable();
    shell("ip address add 192.0.2.1/24 dev near && ip route add default dev near && ip link set far netns " + other);
    shell("nsenter --net --target " + other +
          " sh -c 'ip link set far up && ip address add 192.0.2.2/24 dev far && ip route add default dev far'");

    TestRom here({"ethernet"}), there({"ethernet"});
    there.launcher = {"nsenter", "--net", "--target", other};
    for (TestRom *mac : {&here, &there}) mac->set("udptunnel", "true");

    for (const auto &[caller, answerer] : {std::pair{&here, &there}, {&there, &here}}) {
        caller->arguments[0] = ROLE_CALL;
        answerer->arguments[0] = ROLE_ANSWER;
        answerer->start();
        EXPECT_TRUE(caller->passes());
        ASSERT_TRUE(answerer->passes());
        EXPECT_EQ(caller->report(1), answerer->report(0));
    }
    // The host's IPv4 address as one number, the same four bytes that follow QZ in the cards of
    // the next test.
    EXPECT_EQ(here.report(0), 0xC0000201);
    EXPECT_EQ(there.report(0), 0xC0000202);
}

TEST(EthernetTunnel, SurvivesNoise) {
    if (!in_private_network()) return;
    TestRom mac({"ethernet"});
    mac.set("udptunnel", "true");
    mac.arguments[0] = ROLE_ANSWER;
    // The Mac answers to port 6066 of the host that our card names. We see that on the cable.
    plug_cable();
    // Nobody at the far end answers ARP, so the neighbour is entered by hand. Without it the Mac's
    // packets would not get onto the cable.
    shell("ip address add 192.0.2.1/24 dev near && ip neighbour add 192.0.2.2 lladdr 02:00:00:00:00:09 dev near");
    const Caller caller{Peer::on_udp("127.0.0.1", 0, "192.0.2.1", 6066), "QZ\xC0\0\2\2"s, "QZ\xC0\0\2\1"s};
    const Peer cable = Peer::on_wire("far");
    const auto echoes = [&](const std::string &body) {
        // The echo arrives wrapped in a UDP packet, so only its end is compared.
        return caller.repeat_until(caller.frame(FRAME_ECHO, body),
                                   [&] { return cable.receive(10).value_or("").ends_with(body); });
    };

    Process &vantor = mac.start();
    ASSERT_TRUE(echoes("before")) << mac.output();
    caller.send_noise(0, 4000);
    EXPECT_TRUE(echoes("after"));
    caller.dismiss(vantor);
    EXPECT_TRUE(mac.passes());
}

struct EthernetLink : testing::Test {
    // The order counts: cable and settings must be there before the server starts, and the server
    // must have the add-on before a Mac looks for it. False means that there is no private
    // network, and the test ends at once.
    bool plug_in() {
        if (!in_private_network()) return false;
        plug_cable();
        caller.peer = Peer::on_wire("far");
        write_file(mac.scratch.setting("network"), "GLOBAL:\n\tINTERFACE = near\n\tPROTOCOLS = quill_net\n");
        server.emplace(std::vector<std::string>{BUILD_DIR "/net_server"});
        EXPECT_TRUE(eventually([] { return net_server_has_image("quill_net"); })) << server->output();
        mac.set("ether", "yes");
        mac.arguments[0] = ROLE_ANSWER;
        return true;
    }

    TestRom mac{{"ethernet"}};
    Caller caller{{}, FAR_CARD, NEAR_CARD};
    std::optional<Process> server;
};

TEST_F(EthernetLink, CarriesFramesAndMulticastChangesRunAfterRun) {
    if (!plug_in()) return;
    const std::string group = "\x09\x00\x07\x00\x00\x2A"s;
    const auto is_member = [] { return shell("ip maddress show near").find("09:00:07:00:00:2a") != std::string::npos; };

    for (int run = 0; run < 2; run++) {
        Process &vantor = mac.start();
        // The sizes are 1499, 749, 374 and so on down to 1. With the byte for the kind, the
        // largest fills the 1500 bytes that an Ethernet frame carries. The letter differs by run,
        // so a late answer from the first cannot pass in the second.
        for (size_t size = 1499; size > 0; size /= 2)
            ASSERT_TRUE(caller.gets_echo(std::string(size, 'a' + run))) << mac.output();
        EXPECT_TRUE(caller.repeat_until(caller.frame(FRAME_JOIN, group), is_member));
        EXPECT_TRUE(caller.repeat_until(caller.frame(FRAME_LEAVE, group), std::not_fn(is_member)));
        caller.dismiss(vantor);
        ASSERT_TRUE(mac.passes());
    }
}

TEST_F(EthernetLink, JoinsOnlySoManyMulticastGroups) {
    if (!plug_in()) return;
    const auto area = SharedArea::clone(NET_AREA_NAME, NET_AREA_SIZE);
    net_buffer &buffer = *area->as<net_buffer>();
    const auto wake = SharedSemaphore::open(buffer.wr_sem);
    uint32_t position = 0;
    // Plays the add-on's part in the shared ring: fills a slot, wakes the server and waits until
    // no slot is in use. After an activation the next order goes into slot 0.
    const auto order = [&](NetCommand command, int group) {
        net_packet &slot = buffer.write_ring[position];
        const uint8_t address[] = {0x09, 0x00, 0x07, 0x00, uint8_t(group >> 8), uint8_t(group)};
        slot.fill(command, address);
        wake->release();
        EXPECT_TRUE(eventually([&] { return std::ranges::none_of(buffer.write_ring, &net_packet::in_use); }));
        position = command == NET_CMD_ACTIVATE ? 0 : next_slot(position);
    };
    // The last slot tells when the whole ring has been cleared.
    buffer.write_ring[NET_SLOT_COUNT - 1].cmd = net_command_word(NET_CMD_ACTIVATE);
    order(NET_CMD_ACTIVATE, 0);

    order(NET_CMD_ADD_MULTICAST, 0);
    // Groups 0 to 255 fill the 256 places, and 256 to 259 are turned away.
    for (int group = 0; group < 260; group++) order(NET_CMD_ADD_MULTICAST, group);
    EXPECT_EQ(shell("ip maddress show near | grep -c 09:00:07"), "256\n");

    // Group 0 was joined twice, so only group 1 makes room.
    for (const int group : {0, 1, 259}) order(NET_CMD_REMOVE_MULTICAST, group);
    // 259 never got in, so its removal frees nothing. 0x301 takes the place of group 1, and 0x302
    // finds none.
    for (const int group : {0x301, 0x302}) order(NET_CMD_ADD_MULTICAST, group);
    EXPECT_EQ(shell("ip maddress show near | grep -oE '09:00:07:00:(00:0[01]|03:..)' | sort"),
              "09:00:07:00:00:00\n09:00:07:00:03:01\n");
}

TEST_F(EthernetLink, SurvivesAFullRingAKilledMacAndAKilledServer) {
    if (!plug_in()) return;
    // With the usual limit of 1500 the longer noise could not be sent.
    shell("ip link set near mtu 4000 && ip link set far mtu 4000");
    Process &stalled = mac.start();
    ASSERT_TRUE(caller.gets_echo("before")) << mac.output();
    stalled.kill(SIGSTOP);
    caller.send_noise(14, 4000);
    stalled.kill(SIGCONT);
    EXPECT_TRUE(caller.gets_echo("after the noise"));

    // The add-on stays active, and fills its ring with orders that the next Mac must not get.
    stalled.kill(SIGKILL);
    stalled.wait();
    const auto area = SharedArea::clone(NET_AREA_NAME, NET_AREA_SIZE);
    const auto is_full = [&] { return std::ranges::all_of(area->as<net_buffer>()->read_ring, &net_packet::in_use); };
    // If one of these old orders got through, the next Mac would quit instead of answering the
    // echo.
    ASSERT_TRUE(caller.repeat_until(caller.frame(FRAME_QUIT), is_full));
    mac.start();
    ASSERT_TRUE(caller.gets_echo("next run")) << mac.output();

    EXPECT_TRUE(caller.repeat_until(caller.frame(FRAME_BABBLE), [&] { return caller.hears(""); }));
    server->kill(SIGKILL);
    EXPECT_TRUE(mac.passes());
}

// These settings name no interface, so the server that is started ends before it opens a socket.
TEST(EthernetSetUp, ChangesTheNetworkSettingsOnlyWithConsent) {
    TestRom mac({"ethernet"});
    const VirtualDisplay display;
    mac.set("ether", "yes");
    const auto settings = write_file(mac.scratch.setting("network"), "GLOBAL:\n");
    const auto answer_with = [&](const std::string &key) {
        mac.start();
        ASSERT_NE(display.focus_window("Vantor Warning"), "");
        display.xdotool({"key", key});
        EXPECT_TRUE(mac.shuts_down());
    };

    // The refusal comes first: it must leave the file as it was, so that the next start asks
    // again.
    answer_with("Escape");
    EXPECT_EQ(read_file(settings), "GLOBAL:\n");

    answer_with("Return");
    EXPECT_EQ(read_file(settings), "GLOBAL:\n\tPROTOCOLS = quill_net\n");
    EXPECT_THAT(mac.output(), HasSubstr("must name one INTERFACE"));
    EXPECT_THAT(mac.output(), HasSubstr("WARNING: The Tolmar net server add-on cannot be found."));
}

}  // namespace
