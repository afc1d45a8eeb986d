/*
 * Drives the video driver the way the Mac does, by placing a parameter block and record in
 * emulated memory, calling open, control or status, and comparing the error code and the words
 * left behind. The fixture keeps the address of the last record, so a test must read its answer
 * before making the next call. Later tests cover colour entries, gamma tables and the gray page,
 * and a derived fixture adds a slot ROM and a scripted Slot Manager to follow a mode change into
 * ROM and low memory.
 */
#include "video.h"

#include <gmock/gmock.h>

#include <sstream>

#include "platform/area.h"
#include "slot_rom.h"
#include "support/test_mac.h"

namespace {

using testing::ElementsAre;
using Words = std::vector<uint16_t>;

// Control codes count up from 2, so SwitchMode is 10. Status calls have their own numbering, in
// which 10 is GetCurrentMode.
enum { SetMode = 2, SetEntries, SetGamma, GrayPage, SetGray, SetInterrupt, DirectSetEntries, SetDefault, SwitchMode };
enum { SavePreferred = 16, GetEntries = 3, GetGamma = 8, GetCurrentMode = 10, GetVideoParameters = 18 };

// Records are padded with it, so a stray write shows up. When only the high byte of a word is
// written, the low byte stays EE: an answer of 1 reads as 0x01EE.
constexpr uint16_t X = 0xEEEE;  // a word that the driver leaves alone

class VideoDriver : public testing::Test {
protected:
    // Runs before the members are destroyed, so the driver shuts down while its emulated memory
    // still exists.
    ~VideoDriver() override { VideoExit(); }

    // A failed ASSERT here only leaves this helper; the calling test goes on.
    void open(int bits_per_pixel, uint32_t width = 640, uint32_t height = 480) {
        set_video_monitor(width, height, width * bits_per_pixel / 8, bits_per_pixel);
        VideoMonitor.frame_base_mac = MAC_FRAME_ADDRESS;
        ASSERT_EQ(VideoDriverOpen(pb, dce), noErr);
    }

    uint32_t place(const Words &words) {
        const uint32_t address = mac.allocate(2 * words.size());
        for (size_t i = 0; i < words.size(); ++i) mac_wput(address + 2 * i, words[i]);
        return address;
    }

    static Words words_at(uint32_t address, size_t count) {
        Words words;
        for (size_t i = 0; i < count; ++i) words.push_back(mac_wget(address + 2 * i));
        return words;
    }

    // Takes the record by value in order to pad it to 16 words. Its address stays in param, which
    // each further call overwrites, entry() and set_entries() included.
    OSErr call(auto routine, uint16_t code, Words record) {
        record.resize(16, X);
        param = place(record);
        mac_wput(pb + csCode, code);
        mac_lput(pb + csParam, param);
        return routine(pb, dce);
    }
    OSErr control(uint16_t code, const Words &record) { return call(VideoDriverControl, code, record); }
    OSErr status(uint16_t code, const Words &record) { return call(VideoDriverStatus, code, record); }

    // The table address travels as high word, then low word. The field named last is the number of
    // colours minus one; a start of 0xFFFF selects entries by the index stored in each colour.
    OSErr set_entries(uint16_t start, uint16_t last, const Words &colors, uint16_t code = SetEntries) {
        const uint32_t table = place(colors);
        return control(code, {uint16_t(table >> 16), uint16_t(table), start, last});
    }
    OSErr set_gamma(uint32_t table) { return control(SetGamma, {uint16_t(table >> 16), uint16_t(table)}); }

    // Asks for one colour by value: a start of 0xFFFF with a last of 0. The driver fills in the
    // three words after the index.
    Words entry(uint16_t index) {
        const uint32_t color = place({index, 0, 0, 0});
        EXPECT_EQ(status(GetEntries, {uint16_t(color >> 16), uint16_t(color), 0xFFFF, 0}), noErr);
        return words_at(color + 2, 3);
    }

    // Must be declared before pb and dce, whose initializers allocate from it.
    TestMac mac;
    const uint32_t pb = mac.allocate(64), dce = mac.allocate(64);
    uint32_t param = 0;
};

// Depth 24 is filed under 32. Although it is registered first, 8 bits gets 0x80 and 32 bits 0x81,
// because numbers follow depth. The unregistered 4-bit depth still gets a computed row of 640 * 4
// / 8 = 320 bytes, while the unknown id 0x81 gives 0.
TEST_F(VideoDriver, DepthModesAreNumberedUpwardsAndRowLengthsFollowTheDepth) {
    set_video_monitor(640, 480, 2600, 24);
    set_video_monitor(640, 480, 640, 8);
    EXPECT_FALSE(set_video_monitor(640, 480, 960, 12));

    EXPECT_THAT(apple_mode_for_depth, ElementsAre(0, 0, 0, 0x80, 0, 0x81));
    EXPECT_EQ(video_bytes_per_row(DEPTH_32, 0x80), 2600);
    EXPECT_EQ(video_bytes_per_row(DEPTH_4, 0x80), 320);
    EXPECT_EQ(video_bytes_per_row(DEPTH_8, 0x81), 0);
}

TEST_F(VideoDriver, StatusCallsFillTheirRecords) {
    open(8);
    // Each out lists the leading words of the whole record, so refused requests are also checked
    // for what they leave untouched. Code 5 with page 1 is the exception: it fails yet still fills
    // in the address.
    const struct {
        uint16_t code;
        Words in, out;
        OSErr result = noErr;
    } cases[] = {
        {2, {}, {0x80, X, X, 0, 0xA000, 0}},
        {4, {}, {X, X, X, 1}},
        {5, {X, X, X, 0}, {X, X, X, 0, 0xA000, 0}},
        {5, {X, X, X, 1}, {X, X, X, 1, 0xA000, 0}, paramErr},
        {6, {}, {0x00EE}},
        {7, {}, {0x01EE}},
        {9, {}, {0x80EE}},
        {10, {}, {0x80, 0, 0x80, 0, 0xA000, 0}},
        {12, {}, {8, 0, 0, 0x43, 0, 0}},
        {13, {0, 0x80}, {0, 0x80, X, X, 0x6465, 0x636C, 0, 0, 0, 15}},
        {13, {0, 0x81}, {0, 0x81}, paramErr},
        {14, {}, {X, X, X, X, 0xA000, 0}},
        {16, {}, {0x80, 0, 0x80}},
        {17, {0, 0}, {0, 0, 0, 0x80, 0, 640, 0, 480, 75, 0, 0x80, 0, 0}},
        {17, {0xFFFF, 0xFFFE}, {0xFFFF, 0xFFFE, 0, 0x80, 0, 640, 0, 480, 75, 0, 0x80, 0, 0}},
        {17, {0, 0x80}, {0, 0x80, 0xFFFF, 0xFFFD}},
        {17, {0, 0x7F}, {0, 0x7F}, paramErr},
        {18, {0, 0x80, 0x81}, {0, 0x80, 0x81}, paramErr},
        {28, {0xFFFF, 0xFFFF}, {0, 1}},
        {28, {0, 1}, {0, 1, 8, 0, 0, 0x43, 0, 0}},
        {28, {0, 2}, {0, 2}, paramErr},
    };
    // The case is copied because out has to be padded to the length of the record.
    for (auto [code, in, out, result] : cases) {
        EXPECT_EQ(status(code, in), result) << code;
        out.resize(16, X);
        EXPECT_EQ(words_at(param, 16), out) << code;
    }

    // One word longer than the 19 that the driver fills, so the last X proves that it stops in
    // time.
    const uint32_t vp = place(Words(20, X));
    EXPECT_EQ(status(GetVideoParameters, {0, 0x80, 0x80, uint16_t(vp >> 16), uint16_t(vp)}), noErr);
    EXPECT_EQ(words_at(param + 10, 5), (Words{0, 1, 0, 0, X}));
    EXPECT_EQ(words_at(vp, 20), (Words{0, 0, 640, 0, 0, 480, 640, 0, 0, 0, 0, 72, 0, 72, 0, 0, 8, 1, 8, X}));

    EXPECT_EQ(output_of([&] { EXPECT_EQ(status(11, {}), statusErr); }), "WARNING: Unknown VideoDriverStatus(11)\n");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(control(0, {}), controlErr); }), "WARNING: Unknown VideoDriverControl(0)\n");
}

TEST_F(VideoDriver, StatusReportsWhatControlHasSet) {
    open(8);
    // Cases share one open driver, so settings carry over. Gray 5 reads back as 1, and SetDefault
    // changes the first word only. Once 0x85 is the preferred id, the flags for 0x80 drop from 15
    // to 11, losing the bit worth 4.
    const struct {
        uint16_t control_code;
        Words in;
        uint16_t status_code;
        Words question, answer;
    } cases[] = {
        {SetGray, {0x0500}, 6, {}, {0x01EE}},
        {SetInterrupt, {0x00FF}, 7, {}, {0x00EE}},
        {SetDefault, {0x8300}, 16, {}, {0x83, 0, 0x80}},
        {SavePreferred, {0x84, 0, 0x85}, 16, {}, {0x84, 0, 0x85}},
        {SavePreferred, {0x84, 0, 0x85}, 13, {0, 0x80}, {0, 0x80, X, X, 0x6465, 0x636C, 0, 0, 0, 11}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(control(c.control_code, c.in), noErr);
        status(c.status_code, c.question);
        EXPECT_EQ(words_at(param, c.answer.size()), c.answer) << c.control_code;
    }
}

TEST_F(VideoDriver, EntriesGoByPlaceOrByValueAndBadRequestsChangeNothing) {
    open(8);
    // Two colours of four words each: index, red, green, blue. Only the low byte of an index
    // counts, so 0x0109 means entry 9, and only the high byte of a component, so 0x34FF reads back
    // as 0x3434.
    const Words gray = {0x7F7F, 0x7F7F, 0x7F7F}, colors = {0x0109, 0x1200, 0x34FF, 0x5600, 3, 0xFFFF, 0, 0};
    // Refused in turn: a range running past entry 255, 257 colours by value, a null table, and the
    // direct call in an indexed mode.
    EXPECT_EQ(set_entries(255, 1, colors), paramErr);
    EXPECT_EQ(set_entries(0xFFFF, 256, colors), paramErr);
    EXPECT_EQ(control(SetEntries, {0, 0, 255, 0}), paramErr);
    EXPECT_EQ(set_entries(255, 0, colors, DirectSetEntries), controlErr);
    EXPECT_EQ(entry(255), gray);

    // By place, the stored indexes are ignored: the colours go to 254 and 255, so 255 becomes red.
    EXPECT_EQ(set_entries(254, 1, colors), noErr);
    EXPECT_EQ(entry(255), (Words{0xFFFF, 0, 0}));
    EXPECT_EQ(set_entries(0xFFFF, 0, colors), noErr);
    EXPECT_EQ(entry(9), (Words{0x1212, 0x3434, 0x5656}));
    EXPECT_EQ(entry(3), gray);

    control(SetGray, {0x0100});
    set_entries(0xFFFF, 1, colors);
    // Pure red turns into its luminance, about 30 percent of 255, which is 76; multiplying by
    // 0x101 repeats the byte in both halves of the word.
    EXPECT_EQ(entry(3), Words(3, 76 * 0x101));
}

TEST_F(VideoDriver, GammaCorrectsTheRampAndTheEntriesOfADirectMode) {
    open(16);
    // Two bytes of formula, then three channels of two entries.
    EXPECT_EQ(set_gamma(place({0, 0, 2, 3, 2, 1, X, 0x0102, 0x0304, 0x0506})), noErr);
    // The 32 ramp entries step by 8, so 15 stands for 120 and takes the first gamma value of each
    // channel, while 16 stands for 128 and takes the second.
    EXPECT_EQ(entry(15), (Words{0x0101, 0x0303, 0x0505}));
    EXPECT_EQ(entry(16), (Words{0x0202, 0x0404, 0x0606}));

    control(SetGray, {0x0100});
    EXPECT_EQ(set_entries(0, 0, {0, 0xFFFF, 0, 0xFFFF}), controlErr);
    EXPECT_EQ(set_entries(0, 0, {0, 0xFFFF, 0, 0xFFFF}, DirectSetEntries), noErr);
    // Gray mapping is not applied in a direct mode: red and blue at full take their second gamma
    // value, green at zero its first.
    EXPECT_EQ(entry(0), (Words{0x0202, 0x0303, 0x0606}));

    EXPECT_EQ(set_gamma(0), noErr);
    // A null table restores the linear ramp, where entry 31 is 31 * 8 = 248.
    EXPECT_EQ(entry(31), Words(3, 248 * 0x101));
}

TEST_F(VideoDriver, BadGammaTablesAreRefusedAndALargerOneReplacesTheOld) {
    open(32);
    status(GetGamma, {});
    const uint32_t own = mac_lget(param), at_end = RAMSize - 12;
    // Puts a valid header in the last 12 bytes of RAM, so that the table's data would run past the
    // end.
    mac_blkcopy(at_end, own, 12);
    // The first five differ from {0, 0, 0, 1, 2, 1} in one respect each: version, type, channel
    // count, a width of 9 bits, and 3 entries where 1 bit allows 2.
    for (const uint32_t table : {place({1, 0, 0, 1, 2, 1}), place({0, 1, 0, 1, 2, 1}), place({0, 0, 0, 2, 2, 1}),
                                 place({0, 0, 0, 1, 512, 9}), place({0, 0, 0, 1, 3, 1}), at_end, TestMac::UNMAPPED})
        EXPECT_EQ(set_gamma(table), memFullErr) << table;

    mac_wput(own + 10, 40);  // the Mac scribbles on the driver's own table
    set_entries(0, 0, {0, 0x1100, 0x2200, 0x3300}, DirectSetEntries);
    EXPECT_EQ(entry(0), (Words{0x1111, 0x2222, 0x3333}));

    Words large = {0, 0, 0, 3, 256, 8};
    // Three channels of 256 one-byte entries make 768 bytes, or 384 words, after the six header
    // words.
    large.resize(6 + 384, 0x4242);
    EXPECT_EQ(set_gamma(place(large)), noErr);
    EXPECT_EQ(mac.calls_of(trap::DisposePtr).at(0).a[0], own);
    status(GetGamma, {});
    EXPECT_EQ(words_at(mac_lget(param), large.size()), large);

    // With no memory for a table, open fails, and afterwards even the null request for a linear
    // table is refused.
    mac.routines[trap::NewPtrSysClear] = [](M68kRegisters &r) { r.a[0] = 0; };
    EXPECT_EQ(VideoDriverOpen(pb, dce), memFullErr);
    EXPECT_EQ(set_gamma(0), memFullErr);
}

TEST_F(VideoDriver, GrayPageIsACheckerboardAtEveryDepth) {
    for (const int bits : {1, 2, 4, 8, 16, 32}) {
        open(bits, 32, 3);
        // Set after open(), which resets the frame base. The room suffices for 32 bits per pixel,
        // plus a longword behind the page that must stay zero.
        const uint32_t page = VideoMonitor.frame_base_mac = mac.allocate(32 * 4 * 3 + 4);
        EXPECT_EQ(control(GrayPage, {X, X, X, 1}), paramErr);
        EXPECT_EQ(control(GrayPage, {X, X, X, 0}), noErr);
        // Walks the page bit by bit. At 8 bits, bit 264 belongs to pixel 33, which is x 1, y 1;
        // the sum is even, so all its bits must be set.
        for (int bit = 0; bit < 32 * bits * 3; ++bit) {
            const int x = bit / bits % 32, y = bit / bits / 32;
            ASSERT_EQ(mac_bget(page + bit / 8) >> (7 - bit % 8) & 1, (x + y + 1) % 2) << bits << " bits, bit " << bit;
        }
        EXPECT_EQ(mac_lget(page + 4 * bits * 3), 0);
    }
}

// Two modes, in a ROM area that is really read-only, with a Slot Manager that finds what the test says.
class ModeSwitch : public VideoDriver {
protected:
    // Order matters: the ROM must be in place before memory_init(), both modes known before the
    // slot ROM is built, and the area still writable until that is done.
    void SetUp() override {
        ROMBaseHost = rom->base();
        memory_init();
        set_video_monitor(800, 600, 3200, 32);
        open(8);
        InstallSlotROM();
        set_area_protection(ROMBaseHost, Protection::read_only);

        // Slot 9 in the high byte and sResource 0x80 in the low byte, as the recorded requests
        // show.
        mac_wput(dce + 40, 0x0980);
        // Logs selector, slot and id, then answers with a pointer at offset 4. The lookup of 0x81
        // must start from the 0x1234 handed out first, not from the result for id 10.
        mac.routines[trap::SlotManager] = [this](M68kRegisters &r) {
            const uint32_t id = mac_bget(r.a[0] + 50);
            requests.push_back({r.d[0], mac_bget(r.a[0] + 49), id});
            if (id == 0x81) {
                EXPECT_EQ(mac_lget(r.a[0] + 4), 0x1234) << "looks in the video sResource again";
            }
            mac_lput(r.a[0] + 4, id == 10 ? minor_base : id == 1 ? parameters : 0x1234);
        };
    }

    std::string rom_image() { return TestMac::bytes(ROMBaseMac, ROMSize); }

    const std::unique_ptr<Area> rom = Area::create("ROM", ROMSize + AREA_SLACK);
    // Both lie in the last 200 bytes of the ROM, ahead of the checksum 12 bytes from its end.
    uint32_t minor_base = ROMBaseMac + ROMSize - 200, parameters = minor_base + 20;
    std::vector<std::array<uint32_t, 3>> requests;
};

TEST_F(ModeSwitch, RewritesTheSlotROMAndTellsQuickDrawUntilTheDisplayManagerDoes) {
    EXPECT_EQ(control(SetMode, {0x80, X, X, 0}), noErr);
    EXPECT_EQ(control(SetMode, {0x81, X, X, 1}), paramErr);
    EXPECT_EQ(mac_lget(param + 8), MAC_FRAME_ADDRESS);
    EXPECT_EQ(control(SwitchMode, {0x81, 0, 0x81, 0}), paramErr);
    // Neither asking for the current mode nor a refused request may reach the Slot Manager.
    EXPECT_TRUE(requests.empty());

    // Builds a handle: a cell in Mac memory that holds the address. The driver has to go through
    // two of them to reach the pixel map.
    const auto pointer_to = [&](uint32_t to) { return place({uint16_t(to >> 16), uint16_t(to)}); };
    const uint32_t pixel_map = mac.allocate(50), device = mac.allocate(62);
    mac_lput(device + 22, pointer_to(pixel_map));
    mac_lput(0x08A4, pointer_to(device));
    const uint32_t checksum = ROMBaseMac + ROMSize - 12, old_sum = mac_lget(checksum);

    EXPECT_EQ(control(SetMode, {0x81, X, X, 0}), noErr);
    EXPECT_EQ(requests, (decltype(requests){{22, 9, 0x80}, {6, 9, 10}, {6, 9, 0x81}, {6, 9, 1}, {43, 9, 0x80}}));
    for (const uint32_t address : {minor_base, dce + 42, 0x0824u, 0x0898u, pixel_map})
        EXPECT_EQ(mac_lget(address), MAC_FRAME_ADDRESS) << address;
    EXPECT_EQ(mac_wget(parameters + 8), 3200);
    EXPECT_EQ(words_at(parameters + 14, 2), (Words{600, 800}));
    EXPECT_NE(mac_lget(checksum), old_sum);
    // The mapping that starts at the ROM must be read-only again once the driver has written to
    // it.
    EXPECT_THAT(
        read_file("/proc/self/maps"),
        testing::ContainsRegex((std::stringstream() << std::hex << uintptr_t(ROMBaseHost)).str() + "-\\w+ r--"));

    status(GetVideoParameters, {});
    // Cleared so that a write would show. Following the request for video parameters, the switch
    // must leave it alone.
    mac_lput(0x0824, 0);
    EXPECT_EQ(control(SwitchMode, {0x80, 0, 0x80, 0}), noErr);
    EXPECT_EQ(mac_lget(0x0824), 0);
    status(GetCurrentMode, {});
    EXPECT_EQ(mac_wget(param), 0x80);
}

TEST_F(ModeSwitch, WritesNothingOutsideTheSlotROM) {
    const std::string before = rom_image();
    uint16_t mode = 0x80;
    // In turn: null, ROM before the slot area, the last ROM byte where a longer write would
    // overrun, just below the ROM, and an address whose offsets wrap around.
    for (const uint32_t address : {0u, ROMBaseMac + 0x100, ROMBaseMac + ROMSize - 1, ROMBaseMac - 9, 0xFFFFFFFFu}) {
        minor_base = parameters = address;
        // Flipping between 0x81 and 0x80 makes each request a real change; repeating the current
        // mode would skip the lookup.
        EXPECT_EQ(control(SetMode, {mode ^= 1, X, X, 0}), noErr);
        EXPECT_TRUE(rom_image() == before) << address;
    }
}

}  // namespace
