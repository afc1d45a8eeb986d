// The add-on between a scripted card and a test that plays the emulator.
#include "quill_net/quill_net.h"

#include <gmock/gmock.h>

#include <cstring>

#include "support/scratch.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::string text_of(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }
std::span<const uint8_t> bytes_of(const std::string &text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

struct Card : NetDevice {
    explicit Card(int kind, uint8_t serial) : kind(kind), serial(serial) {}
    int type() const override { return kind; }
    HardwareAddress address() const override { return {2, 0, 0, 0, 0, serial}; }
    void send(std::unique_ptr<NetPacket> packet) override { record("send " + text_of(packet->block_at(0))); }
    void add_multicast(const HardwareAddress &group) override { record("add " + text_of(group)); }
    void remove_multicast(const HardwareAddress &group) override { record("remove " + text_of(group)); }

    void receive(const std::string &frame) {
        BStandardPacket packet(frame.size());
        packet.write(0, bytes_of(frame));
        offer_to_handlers(packet);
    }

    void record(const std::string &call) {
        const std::lock_guard lock(mutex);
        calls.push_back(call);
    }

    std::vector<std::string> log() {
        const std::lock_guard lock(mutex);
        return calls;
    }

    const int kind;
    const uint8_t serial;
    std::mutex mutex;
    std::vector<std::string> calls;
};

struct AddOn : testing::Test {
    void SetUp() override {
        for (Card *device : {&modem, &card, &second_card}) protocol->AddDevice(*device, "");
        area = SharedArea::clone("packet buffer", 32768);
        ASSERT_TRUE(area);
        buffer = area->as<net_buffer>();
    }

    // Hands over the next write slot and waits to have it back.
    void put(uint32_t word, const std::string &data = "", std::optional<uint32_t> length = {}) {
        net_packet &slot = buffer->write_ring[position];
        std::ranges::copy(data, slot.data);
        slot.length = length.value_or(data.size());
        slot.cmd = word;
        SharedSemaphore::open(buffer->wr_sem)->release();
        ASSERT_TRUE(eventually([&] { return slot.cmd == 0; }));
        position = next_slot(position);
    }

    // The last slot is marked too, to tell when the whole ring has been cleared.
    void control(uint32_t word) {
        buffer->rd_sem = read_sem->id;
        buffer->write_ring[9].cmd = word;
        put(word);
        ASSERT_TRUE(eventually([&] { return buffer->write_ring[9].cmd == 0; }));
        position = 0;
    }

    int frames_in_read_ring() const { return std::ranges::count_if(buffer->read_ring, &net_packet::in_use); }

    Scratch scratch;
    Card modem{NET_DEVICE_OTHER, 1}, card{6, 2}, second_card{6, 3};
    std::unique_ptr<BNetProtocol> protocol{open_protocol()};
    std::unique_ptr<SharedSemaphore> read_sem = SharedSemaphore::create("ether read");
    std::unique_ptr<SharedArea> area;
    net_buffer *buffer = nullptr;
    uint32_t position = 0;
};

TEST_F(AddOn, ServesTheFirstEthernetCard) {
    int32_t header[10];
    std::memcpy(header, area->as<void>(), sizeof header);
    EXPECT_EQ(buffer->hw_addr, card.address());
    EXPECT_THAT(std::span(header).subspan(2), ElementsAre(-1, 64, 1600, 10, buffer->wr_sem, 16064, 1600, 10));

    control(0x801);
    modem.receive("other");
    second_card.receive("other");
    EXPECT_EQ(frames_in_read_ring(), 0);
}

TEST_F(AddOn, FillsTheReadRingAndDropsWhatDoesNotFit) {
    struct SplitPacket : BStandardPacket {
        using BStandardPacket::BStandardPacket;
        size_t size() const override { return 100; }
    };
    control(0x801);
    card.offer_to_handlers(SplitPacket(50));
    card.receive(std::string(1585, 'x'));
    for (char fill = 'a'; fill <= 'k'; fill++) card.receive(std::string(fill == 'a' ? 1584 : 60, fill));

    for (int slot = 0; slot < 10; slot++) {
        EXPECT_EQ(buffer->read_ring[slot].cmd, 0x001);
        EXPECT_EQ(text_of(buffer->read_ring[slot].contents()), std::string(slot == 0 ? 1584 : 60, 'a' + slot));
        EXPECT_TRUE(read_sem->acquire(0));
    }
    EXPECT_FALSE(read_sem->acquire(0));

    buffer->read_ring[0].cmd = 0;
    card.receive("round again");
    EXPECT_EQ(text_of(buffer->read_ring[0].contents()), "round again");
}

TEST_F(AddOn, CarriesOutSoundCommandsAndFreesTheRest) {
    control(0x801);
    put(0x001, "first");
    put(0x101, "group1");
    put(0x201, "group2");
    for (const uint32_t unknown : {0x301, 0x701, 0xB01}) put(unknown, "ignore");
    for (const uint32_t length : {0u, 1585u, 0xFFFFFFFFu}) put(0x001, "bad", length);
    put(0x101, "short");
    put(0x001, "last");
    EXPECT_THAT(card.log(), ElementsAre("send first", "add group1", "remove group2", "send last"));
}

TEST_F(AddOn, PassesNothingUnlessActive) {
    const auto expect_inactive = [&] {
        card.receive("lost");
        for (int slot = 0; slot < 7; slot++) put(slot % 3 << 8 | 1, "unsent");
        EXPECT_EQ(frames_in_read_ring(), 0);
        EXPECT_THAT(card.log(), IsEmpty());
    };
    expect_inactive();

    // Each change finds the add-on in the middle of a ring, and sends it back to the start.
    for (int run = 0; run < 2; run++) {
        control(0x801);
        card.receive("kept");
        EXPECT_TRUE(buffer->read_ring[0].in_use());
        control(0x901);
        expect_inactive();
    }

    control(0x801);
    control(0xA01);
    card.receive("lost");
    EXPECT_EQ(frames_in_read_ring(), 0);
}

TEST(DebugPrint, GoesToThePortLoggerIfThereIsOne) {
    const Scratch scratch;
    pprintf("unheard");
    const Descriptor logger = create_port("PortLogger");
    pprintf("%d frames", 3);
    char text[32] = {};
    EXPECT_EQ(read(logger.get(), text, sizeof text), 8);
    EXPECT_STREQ(text, "3 frames");
}

}  // namespace
