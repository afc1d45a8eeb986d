// The host link, with the test in the place of the network server and its add-on.

#include "net_buffer.h"
#include "platform/network.h"
#include "support/ether_fixture.h"
#include "support/host_limits.h"
#include "user_strings.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;

const std::string CARD = "card#1";

// Stands in for the server's side of the shared packet buffer. The members are set up before the
// constructor body runs, and buffer refers into area, so area has to be declared first. The body
// then fills in the card address and the id of the semaphore that the emulator signals after
// writing.
struct HostLink : EtherFixture {
    HostLink() {
        PrefsReplaceString("ether", "yes");
        server->publish("quill_net.so");
        std::ranges::copy(CARD, buffer.hw_addr.begin());
        buffer.wr_sem = write_sem->id;
    }

    // The exchange frees each slot while reading its command, so a test starts with an empty write
    // ring. One signal stands for the whole round of ten slots and is taken here, without waiting,
    // so that later counts begin at zero.
    void expect_in_every_write_slot(uint32_t word) {
        for (net_packet &slot : buffer.write_ring) EXPECT_EQ(slot.cmd.exchange(0), word);
        EXPECT_TRUE(write_sem->acquire(0));
    }

    void activate() {
        start();
        expect_in_every_write_slot(0x801);
    }

    // Puts a frame where the add-on would, with the command word last, since that word marks the
    // slot as filled. The position runs on from call to call and wraps after ten, in step with the
    // reader. A given length replaces the true one, to make a slot that lies about its size.
    void arrive(const std::string &frame, uint32_t word = 0x001, std::optional<uint32_t> length = {}) {
        net_packet &slot = buffer.read_ring[position++ % 10];
        std::ranges::copy(frame, slot.data);
        slot.length = length.value_or(frame.size());
        slot.cmd = word;
    }

    // Reads a slot without freeing it, unlike expect_in_every_write_slot().
    std::pair<uint32_t, std::string> queued(int index) const {
        const net_packet &slot = buffer.write_ring[index];
        return {slot.cmd, std::string(slot.data, slot.data + slot.length)};
    }

    std::unique_ptr<NetServerListing> server = NetServerListing::create();
    std::unique_ptr<SharedArea> area = SharedArea::create("packet buffer", 32768);
    std::unique_ptr<SharedSemaphore> write_sem = SharedSemaphore::create("ether write");
    net_buffer &buffer = *area->as<net_buffer>();
    int position = 0;
    const std::string frame = ether_frame(CARD, FAR_CARD, 0x0800, "payload");
};

// The second run finds its frame in slot 0 again, so writing starts over at the head of the ring.
// The frame still waits there when EtherExit() is called, and the shutdown command replaces it.
// The read semaphore lives only as long as the link does.
TEST_F(HostLink, ActivatesAndDeactivatesTheAddOn) {
    for (int run = 0; run < 2; run++) {
        activate();
        EXPECT_TRUE(SharedSemaphore::open(buffer.rd_sem));
        EXPECT_EQ(attach(0x0800), noErr);
        EXPECT_EQ(write({frame}), noErr);
        EXPECT_EQ(queued(0).first, 0x001);
        EtherExit();
        expect_in_every_write_slot(0x901);
        EXPECT_FALSE(SharedSemaphore::open(buffer.rd_sem));
    }
}

// The ring has ten slots. Two multicast commands take slots 0 and 1 and the long writes follow
// from slot 2.
TEST_F(HostLink, QueuesUntilTheRingIsFull) {
    using testing::Pair;
    activate();
    const std::string header = ether_frame(FAR_CARD, CARD, 0x0800, "");
    EXPECT_EQ(control(246, 0x0900, 0x07000001), noErr);
    EXPECT_EQ(control(245, 0x0900, 0x07000002), noErr);
    const auto long_ones = long_writes();
    for (const LongWrite &long_write : long_ones) EXPECT_EQ(write(header, long_write), noErr);
    // Each mark names the slot it should land in, so '9' fills the last one. The mark after it
    // finds the ring full: the write still reports noErr, but the frame is dropped.
    for (char mark = '6'; mark <= '9' + 1; mark++) EXPECT_EQ(write({header, {mark}}), noErr);

    // The six address bytes are the two control parameters joined: 0x0900 and 0x07000001 give 09
    // 00 07 00 00 01.
    EXPECT_THAT(queued(0), Pair(0x101, "\x09\x00\x07\x00\x00\x01"s));
    EXPECT_THAT(queued(1), Pair(0x201, "\x09\x00\x07\x00\x00\x02"s));
    for (size_t i = 0; i < long_ones.size(); i++)
        EXPECT_THAT(queued(2 + i), Pair(0x001, header + long_ones[i].payload));
    EXPECT_THAT(queued(9), Pair(0x001, header + '9'));
    // Ten filled slots gave ten signals, and the dropped frame gave none.
    for (int slot = 0; slot < 10; slot++) EXPECT_TRUE(write_sem->acquire(0));
    EXPECT_FALSE(write_sem->acquire(0));

    // With slot 0 free again, the next write wraps round to it.
    buffer.write_ring[0].cmd = 0;
    write({header, "again"});
    EXPECT_THAT(queued(0), Pair(0x001, header + "again"));
}

TEST_F(HostLink, QueuesOnlyAWholeHeaderOfTheFrameAsGathered) {
    activate();
    // Moves on only after an accepted write. A refused one must leave the next slot empty and give
    // no signal.
    int slot = 0;
    for (const Overlap &overlap : overlaps) {
        SCOPED_TRACE(testing::Message() << overlap.length << " and " << overlap.next_piece.size());
        const auto [result, frame] = write_overlapped(FAR_CARD, overlap);
        EXPECT_EQ(result, overlap.result);
        if (result == noErr) {
            EXPECT_EQ(queued(slot++), std::pair(0x001u, frame));
            EXPECT_TRUE(write_sem->acquire(0));
        }
        EXPECT_FALSE(buffer.write_ring[slot].in_use());
        EXPECT_FALSE(write_sem->acquire(0));
    }
}

// Each round puts eight frames in the ring, two of them fit for delivery. Sixteen in all pass the
// end of the ten slots, so the second round also shows that refused frames gave their slots back.
TEST_F(HostLink, DeliversSoundFramesAndFreesEverySlot) {
    activate();
    EXPECT_EQ(attach(0x0800), noErr);
    EXPECT_EQ(attach(0x0800), -94);
    EXPECT_EQ(attach(0, OTHER_HANDLER), noErr);
    EXPECT_EQ(attach(1500), -94) << "a length counts as 0";

    // A type field of 3 is a length, so this frame goes to the handler attached for type 0.
    const std::string counted = ether_frame(CARD, FAR_CARD, 3, "LLC");
    for (size_t round = 1; round <= 2; round++) {
        received.clear();
        arrive(frame, 0x101);
        // 13 is one byte short of an Ethernet header, and 1585 is already more than the link
        // accepts.
        for (const uint32_t length : {0u, 13u, 1585u, 0xFFFFFFFFu}) arrive(frame, 0x001, length);
        arrive(ether_frame(CARD, FAR_CARD, 0x0806, "unwanted"));
        arrive(frame);
        arrive(counted);
        ASSERT_TRUE(receive(2));
        EXPECT_THAT(received, ElementsAre(frame, counted));
        // These calls add up over the rounds, while received is cleared at the start of each.
        EXPECT_EQ(mac.calls_of(OTHER_HANDLER).size(), round);
        EXPECT_TRUE(std::ranges::none_of(buffer.read_ring, &net_packet::in_use));
    }

    EXPECT_EQ(detach(0x0800), noErr);
    EXPECT_EQ(detach(0x0800), -94);
    // The reset drops the handlers that are still attached, so detaching type 0 fails afterwards.
    EtherReset();
    EXPECT_EQ(detach(0), -94);
}

// The frame is in its slot before the link starts. Starting has to discard it, or a new session
// would be handed old traffic.
TEST_F(HostLink, IgnoresWhatAnEarlierRunLeftInTheRing) {
    arrive(frame);
    start();
    attach(0x0800);
    EtherInterrupt();
    EXPECT_TRUE(received.empty());
}

// The handler lets a second interrupt in before it reads its own frame. The inner call must go on
// to the next slot rather than deliver the first again, and must leave the outer frame intact, so
// "two" is read before "one".
TEST_F(HostLink, AHandlerMayLetTheNextInterruptIn) {
    activate();
    attach(0x0800, OTHER_HANDLER);
    mac.routines[OTHER_HANDLER] = [&](M68kRegisters &r) {
        EtherInterrupt();
        mac.routines[HANDLER](r);
    };
    arrive(frame + " one");
    arrive(frame + " two");
    EtherInterrupt();
    EXPECT_THAT(received, ElementsAre(frame + " two", frame + " one"));
}

// Takes away what start-up needs, beginning with what is checked last. Each new loss is noticed
// earlier than the ones before it and hides them, so the order of these steps matters.
TEST_F(HostLink, SaysWhyThereIsNoEthernet) {
    const auto start_up = [&] { return output_of([] { EXPECT_FALSE(ether_init()); }); };
    const auto warning = [](int id) { return "WARNING: "s + GetString(id) + "\n"; };

    write_sem.reset();
    buffer.wr_sem = -1;
    EXPECT_EQ(start_up(), "FATAL: can't create Ethernet semaphore\n");
    // The buffer member refers into this area and must not be used from here on.
    area.reset();
    EXPECT_EQ(start_up(), warning(10005));
    area = SharedArea::create("packet buffer", 4096);
    EXPECT_EQ(start_up(), warning(10006));
    server.reset();
    EXPECT_EQ(start_up(), warning(10003)) << "no settings file";
    // Settings that name the add-on do not help while no server is running.
    write_file(mac.scratch.setting("network"), "GLOBAL:\n\tPROTOCOLS = quill_net\n");
    EXPECT_EQ(start_up(), warning(10003));
    PrefsRemoveItem("ether");
    EXPECT_EQ(start_up(), "");
}

// These settings name no interface, so the server that is started ends before it opens a socket.
TEST(NetworkSettings, GainTheAddOnAndLoseNothing) {
    const Scratch scratch;
    const std::string added = "\tPROTOCOLS = quill_net\n", long_line = std::string(3000, 'x') + "\n";
    // The name joins the first PROTOCOLS line of the GLOBAL section, and other sections stay as
    // they are. Where GLOBAL has no such line, one is added at the end of that section. A last
    // line without a newline gets one first, so that the two do not run together.
    const std::pair<std::string, std::string> cases[] = {
        {"GLOBAL:\n\tPROTOCOLS = a b\n\tPROTOCOLS = c\n", "GLOBAL:\n\tPROTOCOLS = a b quill_net\n\tPROTOCOLS = c\n"},
        {"GLOBAL:\n\tPROTOCOLS = last", "GLOBAL:\n\tPROTOCOLS = last quill_net\n"},
        {"A:\n\tPROTOCOLS = a\nGLOBAL:\nB:\n\tPROTOCOLS = b\nC:\n",
         "A:\n\tPROTOCOLS = a\nGLOBAL:\n" + added + "B:\n\tPROTOCOLS = b\nC:\n"},
        {"GLOBAL:\n" + long_line, "GLOBAL:\n" + long_line + added},
        {"GLOBAL:\n\tNAME = unended", "GLOBAL:\n\tNAME = unended\n" + added},
        {"", added},
    };
    for (const auto &[before, after] : cases) {
        // The unusual mode 0640 shows that the rewritten file keeps the permissions of the old
        // one.
        std::filesystem::permissions(write_file(scratch.setting("network"), before), std::filesystem::perms(0640));
        ether_install_addon();
        EXPECT_EQ(read_file(scratch.setting("network")), after);
        EXPECT_EQ(read_file(scratch.setting("network.orig")), before);
        EXPECT_EQ(std::filesystem::status(scratch.setting("network")).permissions(), std::filesystem::perms(0640));
    }
}

// The settings are 5008 bytes long and files may grow to 4096, so the copy breaks off partway.
// Neither the settings nor the older copy may be touched by then.
TEST(NetworkSettings, StayAsTheyAreWhenTheCopyFails) {
    const Scratch scratch;
    const std::string settings = "GLOBAL:\n" + std::string(5000, '\n');
    write_file(scratch.setting("network"), settings);
    write_file(scratch.setting("network.orig"), "older");

    {
        const Limit full_disk(RLIMIT_FSIZE, 4096);
        ether_install_addon();
    }

    EXPECT_EQ(read_file(scratch.setting("network")), settings);
    EXPECT_EQ(read_file(scratch.setting("network.orig")), "older");
}

// /dev/zero has no end, so reading has to stop at some size and give up, without replacing the
// link or leaving a copy.
TEST(NetworkSettings, StayAsTheyAreWhenTheyCannotBeReadWhole) {
    const Scratch scratch;
    const std::filesystem::path settings = scratch.setting("network");
    std::filesystem::create_directories(settings.parent_path());
    std::filesystem::create_symlink("/dev/zero", settings);
    testing::internal::CaptureStderr();
    ether_install_addon();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), settings.string() + ": File too large\n");
    EXPECT_EQ(std::filesystem::read_symlink(settings), "/dev/zero");
    EXPECT_FALSE(exists(scratch.setting("network.orig")));
}

// The server first starts from settings without the add-on, so finding it loaded later proves that
// the server was restarted.
TEST(NetworkRestart, BringsTheAddOnIntoARunningServer) {
    if (!in_private_network()) return;
    const Scratch scratch;
    write_file(scratch.setting("network"), "GLOBAL:\n\tINTERFACE = lo\n");
    run_netscript();
    ASSERT_TRUE(net_server_running());
    ASSERT_FALSE(net_server_has_image("quill_net"));
    ether_install_addon();
    EXPECT_TRUE(net_server_has_image("quill_net"));
}

// The listing has a quit port, but nothing acts on requests sent there. Installing must return all
// the same, and the one byte read shows that the server was asked.
TEST(NetworkRestart, GivesUpOnAServerThatWillNotQuit) {
    const Scratch scratch;
    const auto deaf_server = NetServerListing::create();
    write_file(scratch.setting("network"), "GLOBAL:\n");
    ether_install_addon();
    char request;
    EXPECT_EQ(read(deaf_server->quit_port.get(), &request, 1), 1);
}

}  // namespace
