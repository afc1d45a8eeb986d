// Each ROM here is filler with the places planted in it. The whole image is compared, so a stray write shows too.
#include "rom_patches.h"

#include <gmock/gmock.h>

#include <random>

#include "cdrom.h"
#include "disk.h"
#include "emul_op.h"
#include "prefs.h"
#include "rom_image.h"
#include "sony.h"
#include "support/hex.h"
#include "support/test_mac.h"

namespace {

using testing::HasSubstr;

constexpr uint32_t SMALL = 0x80000, LARGE = 0x100000;

// Yields `count` NOP instructions in hex, two bytes each: nop(3) covers six bytes.
std::string nop(int count) { return count ? "4E71" + nop(count - 1) : ""; }

std::string long_of(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// What lies at an offset before the patch, and what the patch writes `skip` bytes further on.
struct Place {
    // Both strings are hex. An empty `before` leaves the filler as it is, and an empty `after`
    // expects no change, so the planted bytes have to survive.
    uint32_t offset;
    std::string before, after;
    // May be negative: the place at 0x4234 with -2 is patched from 0x4232 on.
    int skip = 0;
};
using Places = std::vector<Place>;

// Order matters: the Rom constructor plants one place after another, so those on the right
// overwrite those on the left. The damaged ROMs below depend on it.
Places operator+(Places left, const Places &right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

const std::string TAIL = "3228 0006 0801 0009 670C 4A40 6F02 4240 3140 0010 4E75 4A40 6F04 4240 4E75 2F38 08FC 4E75";

std::string block_code(const std::string &open, const std::string &prime, const std::string &control,
                       const std::string &status) {
    // Each argument is one two-byte word; another length would break the branches and the header
    // offsets in driver_areas. 600E lies 6 bytes in and jumps to 8 + 14 = 22, where TAIL starts.
    // 6604 at 16 gets there too: 18 + 4 = 22.
    return open + "4E75" + prime + "600E" + control + "0C68 0001 001A 6604 4E75" + status + TAIL + "70E8 4E75";
}

std::string serial_code(const std::string &moveq) {
    // `moveq` loads the driver's number, 0 to 3, into D0, so the four serial drivers can share one
    // set of opcodes. It is repeated because the header leads to each routine separately.
    return moveq + "711B 4E75" + moveq + "711C 601A" + moveq + "711D 0C68 0001 001A 660E 4E75" + moveq + "711E 6006" +
           moveq + "711F 4E75" + TAIL;
}

// clang-format off
Places driver_areas(uint32_t sony, uint32_t serd, uint32_t put_scrap) {
    // A driver's words at 8 to 16 are the offsets of its open, prime, control, status and close
    // routines, and its name starts at 0x12. `.Sony` takes 6 bytes, so open lies at 0x18, prime at
    // 0x1C and close, behind TAIL, at 0x52. `.AppleCD` takes 9 and a pad byte, which moves all
    // five up by 4. `put_scrap` is an absolute Mac address, not a ROM offset.
    return {
        {sony + 0x000, "", "6F00 0000 0000 0000 0018 001C 0020 002C 0052 052E 536F 6E79" +
                           block_code("710C", "710D", "710E", "710F")},
        {sony + 0x100, "", "6F04 0000 0000 0000 0018 001C 0020 002C 0052 052E 4469 736B" +
                           block_code("7110", "7111", "7112", "7113")},
        {sony + 0x200, "", "6D04 0000 0000 0000 001C 0020 0024 0030 0056 082E 4170 706C 6543 4400" +
                           block_code("7114", "7115", "7116", "7117")},
        {sony + 0x300, "", "2F03 2078 07F0 4E90 221F 712B 4E75"},
        {sony + 0xC00, "", "712A 4EF9" + long_of(put_scrap)},
        {serd + 12,    "", "710B 4E75"},
        {serd + 0x100, "", "4D00 0000 0000 0000 0018 001E 0024 0032 0038 042E 4149 6E09" + serial_code("7000")},
        {serd + 0x200, "", "4E00 0000 0000 0000 001A 0020 0026 0034 003A 052E 414F 7574 0900" + serial_code("7001")},
        {serd + 0x300, "", "4D00 0000 0000 0000 0018 001E 0024 0032 0038 042E 4249 6E09" + serial_code("7002")},
        {serd + 0x400, "", "4E00 0000 0000 0000 001A 0020 0026 0034 003A 052E 424F 7574 0900" + serial_code("7003")},
    };
}

Places trap_stubs(uint32_t adb_op, uint32_t ins_time, uint32_t rmv_time, uint32_t prime_time, uint32_t scsi) {
    // Stubs that begin with 40E7 007C 0700 save the status register and mask interrupts; 46DF
    // restores it. The one at `prime_time` has two more entry points, 12 and 16 bytes in, to which
    // traps 0xA093 and 0xA08D are later pointed.
    return {
        {adb_op,     "", "40E7 007C 0700 7123 48E7 70F0 2648 4AAB 0004 6700 0018 2053 226B 0004 246B 0008"
                         "2678 0CF8 4E91 7000 6000 0004 70FF 4CDF 0F0E 46DF 4E75"},
        {ins_time,   "", "7124 4E75"},
        {rmv_time,   "", "40E7 007C 0700 7125 46DF 4E75"},
        {prime_time, "", "40E7 007C 0700 7126 46DF 4E75 7127 4E75 7135 4E75"},
        {scsi,       "", "7128 2E49 4ED0"},
    };
}

constexpr uint32_t MACHINE = 0x3500, RESOURCES = 0x20000, TRAP_TABLE = 0x21000, SONY = 0x30000, SERD = 0x31000;
constexpr uint32_t CLOCK_TRAP = 0x22000;

Place resource(int index, bool last, const std::string &type_and_id, uint32_t data) {
    // Entries are 0x20 bytes apart. Each holds the offset of the next one at 8, where 0 ends the
    // chain, and that of its data at 12, then type, ID and the name `Hi`. Entry 1 thus has its
    // link at RESOURCES + 0x48 and its data offset at RESOURCES + 0x4C.
    const uint32_t entry = RESOURCES + 0x20 * (index + 1);
    return {entry + 8, long_of(last ? 0 : entry + 0x20) + long_of(data) + type_and_id + "00 02 4869"};
}

Place trap_table(const std::map<uint16_t, uint32_t> &code) {
    // An entry takes one byte without code and five with it, so positions depend on `code`. In
    // common_places, 0xA815 follows 21 empty entries, which puts its long at TRAP_TABLE + 0x16.
    std::string table;
    for (int range : {0xA800, 0xA000})
        for (int trap = range; trap < range + 1024; trap++) table += code.count(trap) ? "FF" + long_of(code.at(trap)) : "80";
    return {TRAP_TABLE, table};
}

// What every 32-bit ROM has, patched for a 68030 without an FPU that calls itself model 14.
Places common_places() {
    // The long at MACHINE + 12 counts from MACHINE: 0xFFFFFF00 is -0x100, where the 16 bytes of
    // the slot table are expected. Skipping 6 bytes leads to MACHINE + 0x12, where model 14
    // appears as 0E; the 04 at MACHINE + 0x16 is the value without an FPU.
    return Places{
        {0x08, "067C"},
        {0x1A, long_of(RESOURCES)},
        {0x22, long_of(TRAP_TABLE)},
        {RESOURCES, long_of(RESOURCES + 0x20)},
        resource(0, false, "44525652 0033", 0x32000),  // DRVR 51
        resource(1, false, "44525652 0004", SONY),
        resource(2, false, "53455244 0000", SERD),
        resource(3, false, "5041434B 0004", 0x38000),  // PACK 4, twice
        resource(4, true,  "5041434B 0004", 0x39000),
        trap_table({{0xA053, CLOCK_TRAP}, {0xA07C, 0x22100}, {0xA058, 0x22200}, {0xA059, 0x22300}, {0xA05A, 0x22400},
                    {0xA815, 0x22500}, {0xA05B, 0x22600}, {0xA9FE, 0x22700}}),

        {MACHINE + 12, "FFFFFF00 DC00 0505 3FFF 0100", "0E05 3FFF 04", 6},
        {MACHINE - 0x100, "", "0308 0808 0808 0808 0808 0808 0808 0808"},
        {0x8C,    "", "7103 4EF9 408000BA"},
        {0xC2,    "", nop(17)},
        {0x7C0,   "", "7E03 4E75"},
        {0xAFE,   "429A 360A 66FA", nop(2), 2},
        {0x40000, "264E 41F9 50F0 0000 0890 0002", "7105 4ED6"},
        {0x4FF00, "264E 0892 0002 EA59 0201 0007 0001 00B8", "7105 4ED6"},
        {0x10E,   "", "7107 4E71"},
        {0xA7E,   "0838 0001 0DD1 6704", "4E75"},
        {0x4234,  "50F1 A101", nop(5), -2},
        {0x9C0,   "", "4E75"},
        {0x9A0,   "", "4E75"},
        {0x4000,  "2668 0030 1200 EB01", "4ED6"},
        {0x190,   "", nop(2)},
        {0x9F4C,  "", "4E75"},
        {0x800,   "", "31FC 2710 0D00 31FC 2710 0D02 31FC 2710 0B24 31FC 2710 0CEA 4E75"},
        {0xB0E2,  "", "4CDF 1F3F 4E75"},
        {0x4FFFE, "207C 5FFF FFFC 7207 C290", nop(4), 8},
        {0x4FFE,  "45F9 5FFF FFFC 2012", "7000 B040 4ED6", 6},
        {0x5FFE,  "45FA 000A 42A7 1011", nop(3), 6},
        {0x226,   "41F9", nop(5)},
        {0x490,   "", "2038 010C D0B8 02A6 E288 0880 0000 0440 0400 2040 7109 4E75"},
        {0x4C07E, "2230 81E2 0DDC FFBA D2B0 81E2 0DDC FFEC 21C1 1EF8", nop(2), 16},
        {0x1142,  "", "710A" + nop(4)},
        {0x1150,  "", nop(1)},
        {0x2F0,   "41F9", nop(5)},
        {0x5B78,  "", "4E71 4E71 2401 605E"},
        {0xA3FE,  "2078 0CEC 117C 0090", "4E75", 4},
        {0x43FFE, "2078 0CEC 117C 0090 0013 4E75", "4E75", 4},
        {0x4F17E, "303C A89F A746 303C A05C A247", nop(1), 10},
        {0x41FFE, "D5FC 0001 0000 B5FC 00E0 0000", "0000 0000", 8},
        {0x1B8F4, "", "4EF9 40830300"},
        {0x22600, "", "7102"},
        {0x9BC4,  "", "7002" + nop(4)},
        {0xA29A,  "", "7129 4A80 67F4"},
    } + driver_areas(SONY, SERD, 0x40822700) + trap_stubs(0x22100, 0x22200, 0x22300, 0x22400, 0x22500);
}

Places mmu_places(uint32_t offset, const std::string &first) {
    // The four places keep fixed distances, and only the first pattern differs between the ROMs.
    // The third changes one byte, 67 to 60, which makes a conditional branch unconditional and
    // keeps its displacement.
    return {
        {offset, first, nop(4)},
        {offset + 10, "", "7000 4E71"},
        {offset + 0x20, "0806 000D 67", "60", 4},
        {offset + 0x40, "0C2E 0001 FFE6 660C 4CED 0387 FFE8", nop(1), 6},
    };
}

// Patched in the large ROM only. The small one holds the same bytes with an empty `after`, so
// touching them there fails the test.
const std::string PTEST = "0C38 0004 012F 6D54 48E7 F860";

Places small_rom() {
    return common_places() + mmu_places(0x4100, "0C47 0003 6200 FE") + Places{
        {CLOCK_TRAP, "", "7104 4ED5"},
        {0x230,   "6100", nop(5)},
        {0xA8A8,  "", nop(3)},
        {0xA662,  "", nop(5)},
        {0xA670,  "", nop(2)},
        {0x60000, PTEST},
    };
}

Places large_rom() {
    // The word 0000 at 0xA8A8 selects this variant: the small ROM's NOPs at 0xA662, 0xA670 and
    // 0xA8A8 are left out, and those from 0xB2C6A on are written instead.
    return common_places() + mmu_places(0x80000, "0C47 0004 6200 FD") + Places{
        {0x8FFFE, "48E7 E060 0201 0070 0C01 0020", "7106 4E75"},
        {CLOCK_TRAP, "4ED5"},
        {0xB7FFE, "40C2 007C 0700 4842", "7104 4ED5"},
        {0x232,   "41F9", nop(5)},
        {0xA8A8,  "0000"},
        {0xB2C6A, "", nop(3)},
        {0xB2D2E, "", nop(12)},
        {0xB2D4A, "", nop(2)},
        {0x8CFFE, "2278 0DD8 D3E9 0008", "2401 4E75"},
        {0x877FE, "205F 225F 0C38 0004 012F", "712F 7000 4E75", 4},
        {0xF0000, PTEST, "4E71 F4F8 4E71 7000 4E75", 8},
    };
}

Places classic_rom() {
    // Only the version is planted, as these patches go to fixed offsets. 0x434980 is the driver
    // area at 0x34680 plus 0x300, seen from a ROM base of 0x400000.
    return Places{
        {0x08,    "0276"},
        {0x1C40,  "", "601E"},
        {0x1C6C,  "", "7C00"},
        {0x50,    "", nop(2)},
        {0x6A,    "", nop(2)},
        {0x3364,  "", nop(1)},
        {0xA2C0,  "", "7104 4ED5"},
        {0x11E,   "", nop(2)},
        {0x3F82A, "", "710A" + nop(3)},
        {0xD5A,   "", "601E"},
        {0xE740,  "", "4EF9 00434980"},
        {0x2B3A,  "", "5888 5888" + nop(7)},
        {0x2BE8,  "", "7129 4A80 67F4"},
    } + driver_areas(0x34680, 0x31BAE, 0x412794) + trap_stubs(0x3880, 0x1A95C, 0x1A96A, 0x1A984, 0x1A206);
}
// clang-format on

// Exactly as long as the image, so that the sanitizer sees any access beyond it.
class Rom {
public:
    Rom(uint32_t size, const Places &places, uint16_t version = ROM_VERSION_32)
        : mac(version), places(places), image(size, 0xEE) {
        // Points into `image`, so a Rom must not be copied, nor its vector resized, once it is
        // built.
        ROMBaseHost = image.data();
        ROMSize = size;
        PrefsReplaceInt32("modelid", 14);
        for (const Place &place : places) put(image, place.offset, from_hex(place.before));
    }

    bool patch() {
        expected = image;
        bool patched = false;
        output = output_of([&] { patched = CheckROM() && PatchROM(); });
        return patched;
    }

    void expect_patched(uint32_t sony) {
        for (const Place &place : places) put(expected, place.offset + place.skip, from_hex(place.after));
        const std::pair<const DriveIcon &, uint32_t> icons[] = {{SonyDiskIcon, SonyDiskIconAddr},
                                                                {SonyDriveIcon, SonyDriveIconAddr},
                                                                {DiskIcon, DiskIconAddr},
                                                                {CDROMIcon, CDROMIconAddr}};
        for (uint32_t offset = sony + 0x400; const auto &[icon, address] : icons) {
            EXPECT_EQ(address, ROMBaseMac + offset);
            put(expected, offset, {icon.begin(), icon.end()});
            offset += 0x200;
        }
        EXPECT_EQ(PutScrapPatch, ROMBaseMac + sony + 0xC00);

        // A 32-bit ROM gets a declaration ROM at its very end, whose length stands in the long 16
        // bytes before the end. Its contents are left out of the comparison; a classic ROM is
        // compared to the last byte.
        const uint32_t end = ROMSize - (ROMVersion == ROM_VERSION_32 ? rom_long(ROMSize - 16) : 0);
        const uint32_t same = std::ranges::mismatch(image, expected).in1 - image.begin();
        EXPECT_GE(same, end) << "the image differs at " << long_of(same);
    }

    TestMac mac;
    Places places;
    std::vector<uint8_t> image, expected;
    std::string output;

private:
    static void put(std::vector<uint8_t> &bytes, uint32_t offset, const std::string &contents) {
        std::ranges::copy(contents, bytes.begin() + offset);
    }
};

TEST(RomPatches, ChangeExactlyTheirPlacesInEachKindOfRom) {
    for (const auto &[size, places] : {std::pair{SMALL, small_rom()}, {LARGE, large_rom()}}) {
        Rom rom(size, places);
        ASSERT_TRUE(rom.patch());
        rom.expect_patched(SONY);
        EXPECT_EQ(UniversalInfo, MACHINE);
        EXPECT_EQ(rom.output, "");
    }
    Rom classic(0x40000, classic_rom(), ROM_VERSION_CLASSIC);
    ASSERT_TRUE(classic.patch());
    classic.expect_patched(0x34680);
}

TEST(RomPatches, RefuseAnImageThatLacksAPlaceOrLeadsOutsideItself) {
    // Each damage is planted over a complete small ROM, so it alone can cause the refusal. The
    // limits are tight: a slot table at SMALL - 15 is one byte short of its 16, drivers at SMALL -
    // 0xC07 are one short of the 0xC08 they need, and the stub for 0xA07C has 54 bytes where 52
    // are left. 0xFFFFFFF4 + 12 and 0xFFFFFFF8 + 8 wrap round to 0, which looks like a valid
    // offset.
    const std::pair<const char *, Places> damages[] = {
        {"an unknown version", {{0x08, "0178"}}},
        {"no machine description", {{MACHINE + 16, "00"}}},
        {"its slot table outside", {{MACHINE + 12, long_of(SMALL - MACHINE - 15)}}},
        {"no MMU set-up", {{0x4100, "00"}}},
        {"no second MMU place", {{0x4140, "00"}}},
        {"a clock routine that would lie beyond the end", {{CLOCK_TRAP, "4ED5"}}},
        {"the serial chip's set-up just outside its window", {{0xA7E, "0000 0838 0001 0DD1 6704"}}},
        {"no first LEA", {{0x226, "00"}}},
        {"neither LEA nor BSR", {{0x230, "00"}}},
        {"no third LEA", {{0x2F0, "00"}}},
        {"no second VIA", {{0xA3FE, "00"}}},
        {"no floppy driver", {resource(1, false, "44525652 0005", SONY)}},
        {"no serial resource", {resource(2, false, "53455244 0001", SERD)}},
        {"no floating-point package", {resource(3, true, "5041434B 0005", 0x38000)}},
        {"the floppy driver too near the end", {resource(1, false, "44525652 0004", SMALL - 0xC07)}},
        {"a resource whose offset wraps", {resource(2, false, "53455244 0000", 0xFFFFFFF4)}},
        {"the resource map outside", {{0x1A, long_of(SMALL - 3)}}},
        {"an entry outside", {{RESOURCES + 0x28, "FFFFFFF8"}}},
        {"a chain that loops", {{RESOURCES + 0x48, long_of(RESOURCES + 0x20)}}},
        {"a trap table that runs off the end", {{0x22, long_of(SMALL - 1)}}},
        {"a trap's code outside", {trap_table({{0xA9FE, SMALL}})}},
        {"a stub that would overhang", {trap_table({{0xA07C, SMALL - 52}})}},
    };
    for (const auto &[name, damage] : damages) EXPECT_FALSE(Rom(SMALL, small_rom() + damage).patch()) << name;
    EXPECT_FALSE(Rom(0x20000, {{0x08, "0276"}}, ROM_VERSION_CLASSIC).patch());
}

TEST(RomPatches, StayInsideTheImageWhateverItsOffsetsSay) {
    // Each of these longs holds an offset. Within the resource map, 0x2C, 0x4C and 0x6C are the
    // data offsets of entries 0 to 2, and 0x68 is the link of entry 2.
    const uint32_t longs[] = {0x1A,
                              0x22,
                              MACHINE + 12,
                              RESOURCES,
                              RESOURCES + 0x2C,
                              RESOURCES + 0x4C,
                              RESOURCES + 0x68,
                              RESOURCES + 0x6C,
                              TRAP_TABLE + 0x16};
    Rom rom(SMALL, small_rom());
    const std::vector<uint8_t> sound = rom.image;
    std::mt19937 random;
    int accepted = 0;
    for (int round = 0; round < 200; round++) {
        // Patching changes the image, so each round restores it, in place because ROMBaseHost
        // points at this buffer.
        std::ranges::copy(sound, rom.image.begin());
        // Lands at most 0xFFF bytes below SMALL or below zero. The latter wraps to values like
        // 0xFFFFF001, where adding a small length can overflow.
        const uint32_t near_an_end = (random() % 2) * SMALL - random() % 0x1000;
        rom_put(longs[random() % std::size(longs)], long_word(near_an_end));
        accepted += rom.patch();
    }
    // Single rounds may go either way, as long as no access leaves the image. Both outcomes have
    // to occur, or one path went untested.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 200);
}

TEST(RomPatches, AcceptASmallImageThatLooksLikeTheLargeVariant) {
    // This selects the large variant, whose places from 0xB2C6A on lie beyond the 0x80000 bytes of
    // this image. The filler left at 0xA662 shows that the small variant's NOPs were skipped.
    Rom rom(SMALL, small_rom() + Places{{0xA8A8, "0000"}});
    EXPECT_TRUE(rom.patch());
    EXPECT_EQ(rom_word(0xA662), 0xEEEE);
}

TEST(RomPatches, SkipTrapsWithoutCodeAndNeverPointMacOSAtThem) {
    Rom rom(SMALL, small_rom() + Places{trap_table({})});
    ASSERT_TRUE(rom.patch());
    for (const char *trap : {"a053", "a07c", "a058", "a059", "a05a", "a815", "a05b", "a9fe"})
        EXPECT_THAT(rom.output, HasSubstr(std::string("WARNING: This ROM has no code for trap ") + trap));
    // A trap without code is looked up as offset 0, so a stub written regardless would land on the
    // start of the ROM.
    EXPECT_EQ(rom_long(0), 0xEEEEEEEE);

    M68kRegisters r{};
    output_of([&] { EmulOp(EOP_INSTALL_DRIVERS, &r); });
    EXPECT_TRUE(rom.mac.calls_of(0xA247).empty());
    EXPECT_TRUE(rom.mac.calls_of(trap::SetToolTrapAddress).empty());
}

TEST(RomPatches, WarnOfASingleFloatingPointPackageUnlessThereIsAnFpu) {
    for (int fpu : {0, 1}) {
        Rom rom(SMALL, small_rom() + Places{resource(3, true, "5041434B 0004", 0x38000)});
        FPUType = fpu;
        ASSERT_TRUE(rom.patch());
        EXPECT_EQ(rom.output, fpu ? "" : "WARNING: This ROM seems to require an FPU\n");
        EXPECT_EQ(rom.image[MACHINE + 0x16], fpu ? 0x01 : 0x04);
    }
}

TEST(RomLookup, FollowsEveryKindOfTrapTableEntry) {
    // The table keeps a running offset. FF sets it to the long that follows, 0x10000. 85 adds
    // twice its low seven bits, 5 * 2, giving 0x1000A. 80 means no code and leaves the offset
    // alone. A word below 0x8000 is a signed 15-bit number, also doubled: 0100 adds 0x200, 7FFF
    // subtracts 2 and 4000 subtracts 0x8000. FE adds 0xFC, giving 0x8304. 0000 ends the table, so
    // the last 85 no longer counts.
    const Rom rom(SMALL, {{0x22, long_of(TRAP_TABLE)}, {TRAP_TABLE, "FF00010000 85 80 0100 7FFF 4000 FE 0000 85"}});
    const uint32_t expected[] = {0x10000, 0x1000A, 0, 0x1020A, 0x10208, 0x8208, 0x8304, 0, 0};
    for (size_t i = 0; i < std::size(expected); i++) EXPECT_EQ(find_rom_trap(0xA800 + i), expected[i]) << i;
}

TEST(RomSwitches, ListTheRomAndPlantABreakpoint) {
    // The long 8 bytes before a resource's data is listed as its size: 0x1234 is 4660. The table
    // entry at 0x3204 counts from its own address, 0x3204 + 0x2FC = 0x3500, which is MACHINE, and
    // the zero after it ends the list.
    Rom rom(SMALL, small_rom() + Places{{SONY - 8, "00001234"}, {0x3200, "00000000 000002FC 00000000"}});
    PrintROMInfo = true;
    ROMBreakpoint = 0x2A;
    // Not an ASSERT, since returning here would leave both switches on for later tests.
    EXPECT_TRUE(rom.patch());
    PrintROMInfo = false;
    ROMBreakpoint = 0;

    EXPECT_THAT(rom.output, HasSubstr("Version     : 067c\n"));
    EXPECT_THAT(rom.output, HasSubstr("00030000 DRVR\t4\t4660\tHi\n"));
    EXPECT_THAT(rom.output, testing::EndsWith("Universal Table at 00003204:\nOffset\t ID\tHWCfg\tROM85\tModel\n"
                                              "00003500 05\tdc00\t3fff\tMac IIci\n"));
    EXPECT_EQ(rom_word(0x2A), EOP_BREAKPOINT);
}

class DriverInstallation : public testing::Test {
protected:
    static constexpr uint16_t Open = 0xA000;

    DriverInstallation() { EXPECT_TRUE(rom.patch()); }

    void run(uint16_t opcode) {
        M68kRegisters r{.a = {pb}};
        output = output_of([&] { EmulOp(opcode, &r); });
    }

    void give_unit_table() {
        mac_lput(lowmem::UTableBase, units);
        // Both traps get a reference number in D0 and leave a handle in unit ~D0, so -63 fills
        // unit 62. The handle is a 4-byte master pointer to a block of 40 bytes.
        mac.routines[0xA43D] = mac.routines[0xA53D] = [this](M68kRegisters &r) {
            r.a[0] = mac.allocate(4);
            mac_lput(r.a[0], mac.allocate(40));
            mac_lput(units + 4 * ~r.d[0], r.a[0]);
        };
        mac.routines[Open] = [this](M68kRegisters &r) { opened.push_back(mac_lget(r.a[0] + ioNamePtr)); };
    }

    std::string entry(int unit) const { return mac.bytes(mac_lget(mac_lget(units + 4 * unit)), 8); }

    // Members are initialised in this order: `mac` refers into `rom`, and `pb` and `units` are
    // allocated from `mac`.
    Rom rom{SMALL, small_rom()};
    TestMac &mac = rom.mac;
    const uint32_t pb = mac.allocate(50), units = mac.allocate(4 * 64);
    std::vector<uint32_t> opened;
    std::string output;
};

TEST_F(DriverInstallation, FillsTheUnitTableAndTheTrapTables) {
    give_unit_table();
    run(EOP_INSTALL_DRIVERS);
    run(EOP_INSTALL_SERD);

    EXPECT_EQ(entry(62), from_hex("40830100 6F04 0000"));
    EXPECT_EQ(entry(61), from_hex("40830200 6D04 0000"));
    EXPECT_EQ(entry(5), from_hex("40831100 4D00 0009"));
    EXPECT_EQ(entry(8), from_hex("40831400 4E00 0009"));
    // These are the addresses of the names, 0x12 bytes into each driver.
    EXPECT_THAT(opened, testing::ElementsAre(0x40830112, 0x40830212));
    EXPECT_EQ(mac.calls_of(0xA029).size(), 6);

    std::map<uint32_t, uint32_t> traps;
    for (uint16_t setter : {0xA247, 0xA647})
        for (const M68kRegisters &r : mac.calls_of(setter)) traps[r.d[0]] = r.a[0];
    // The first two are the further entry points of the stub at 0x22400, at + 12 and + 16. The
    // third is SONY + 0xC00, whose code ends in a jump to the trap's own code at 0x22700.
    EXPECT_EQ(traps, (decltype(traps){{0xA093, 0x4082240C}, {0xA08D, 0x40822410}, {0xA9FE, 0x40830C00}}));
    EXPECT_EQ(mac_bget(mac_lget(0x0CC0) + 0x800), 0x0F);
}

TEST_F(DriverInstallation, LeavesOutTheCdRomDriverOnRequest) {
    PrefsReplaceBool("nocdrom", true);
    give_unit_table();
    run(EOP_INSTALL_DRIVERS);
    EXPECT_THAT(opened, testing::ElementsAre(0x40830112));
}

TEST_F(DriverInstallation, WritesNothingThroughAddressZeroWhenMacOSHasNoMemory) {
    // Unit 62 stays empty and unit 61 gets a handle whose master pointer is 0, so drivers -63 and
    // -62 fail in two different ways.
    mac_lput(lowmem::UTableBase, units);
    mac_lput(units + 4 * 61, mac.allocate(4));  // a handle without a block
    mac_lput(0, 0x100);                         // would pass for a master pointer
    mac.routines[0xA53D] = mac.routines[trap::NewPtrSysClear] = [](M68kRegisters &r) { r.a[0] = 0; };
    // With 0x100 stored at address 0, following a null handle leads into these 0x2000 bytes, where
    // a write would show.
    const std::string low_memory = mac.bytes(0, 0x2000);

    run(EOP_INSTALL_DRIVERS);
    EXPECT_EQ(output,
              "WARNING: Cannot install driver -63\nWARNING: Cannot install driver -62\n"
              "WARNING: No memory for the sound chip's registers\n");
    run(EOP_INSTALL_SERD);
    EXPECT_THAT(output, HasSubstr("WARNING: Cannot install driver -9\n"));
    EXPECT_EQ(mac.bytes(0, 0x2000), low_memory);
    EXPECT_TRUE(mac.calls_of(Open).empty());
}

}  // namespace
