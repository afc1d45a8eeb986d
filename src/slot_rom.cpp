// One board with a video function, a processor entry and an Ethernet function, in Apple's declaration ROM format.
#include "slot_rom.h"

#include <bit>
#include <string>
#include <vector>

#include "big_endian.h"
#include "m68k_stubs.h"
#include "mac_memory.h"
#include "main.h"
#include "video.h"

namespace {

// Zero until InstallSlotROM has run, which makes ChecksumSlotROM do nothing before then.
uint32_t slot_rom_size;

// The checksum and what follows it in format_block: 4 bytes of checksum, 2 of revision and format,
// 4 of test pattern and 2 of byte lanes.
constexpr uint32_t CHECKSUM_FROM_END = 12;

// The IDs of list entries.
enum : uint8_t {
    // In every sResource
    sRsrcType = 0x01,
    sRsrcName = 0x02,
    sRsrcDrvrDir = 0x04,
    sRsrcFlags = 0x07,
    sRsrcHWDevId = 0x08,
    minorLength = 0x0B,
    // The board
    boardId = 0x20,
    vendorInfo = 0x24,
    // From here to date, the IDs belong to the list that vendorInfo points to. An ID counts only
    // within its own list, which is why revLevel and mPageCnt can both be 3.
    vendorId = 0x01,
    revLevel = 0x03,
    partNum = 0x04,
    date = 0x05,
    // A driver directory
    sMacOS68020 = 0x02,
    // Video
    sGammaDir = 0x40,
    sVidAttributes = 0x7D,
    defaultGamma = 0x80,
    mPageCnt = 0x03,
    mDevType = 0x04,
    // The processor
    majRAMSp = 0x81,
    minRAMSp = 0x82,
    endOfList = 0xFF,
};

// clang-format off

constexpr uint16_t MOVEQ_QERR_D0 = 0x70FF;

constexpr Words video_driver = plain_driver(0x4C00, pascal_string(".Display_Video_Apple_Vantor") + Words{0x0001},
    EOP_VIDEO_OPEN, MOVEQ_QERR_D0, EOP_VIDEO_CONTROL, EOP_VIDEO_STATUS);

// Behind the name comes a version record: 1.1.1, final, region 0, then the short and the long text.
constexpr Words ether_driver = driver_image(0x4400,
    pascal_string(".ENET") +
    Words{0x0111, 0x8000, 0x0000} + pascal_string("1.1.1  ") + pascal_string("Vantor Ethernet Network Driver"),
    {0, 4, 8, 4, 56},
    Words{EOP_ETHER_OPEN, RTS} +
    Words{0x70EF, 0x600C} +  // moveq #controlErr,d0; bra.s tail
    control_entry(EOP_ETHER_CONTROL, 0x02) +
    driver_tail +
    refuse_close);

// gamma_directory states the size of this table in its header, as 256 entries of 8 bits, and
// counts it in the block length. Change all of them together.
constexpr uint8_t GAMMA_RAMP[256] = {
      0,   5,   9,  11,  14,  16,  19,  21,  23,  25,  27,  29,  30,  32,  34,  36,
     37,  39,  40,  42,  44,  45,  47,  48,  49,  51,  52,  54,  55,  56,  58,  59,
     60,  62,  63,  64,  66,  67,  68,  69,  71,  72,  73,  74,  75,  77,  78,  79,
     80,  81,  82,  84,  85,  86,  87,  88,  89,  90,  91,  92,  94,  95,  96,  97,
     98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129,
    129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 149, 150, 151, 152, 153, 154, 155, 155, 156, 157,
    158, 159, 160, 161, 161, 162, 163, 164, 165, 166, 166, 167, 168, 169, 170, 171,
    171, 172, 173, 174, 175, 176, 176, 177, 178, 179, 180, 180, 181, 182, 183, 184,
    184, 185, 186, 187, 188, 188, 189, 190, 191, 192, 192, 193, 194, 195, 195, 196,
    197, 198, 199, 199, 200, 201, 202, 202, 203, 204, 205, 205, 206, 207, 208, 208,
    209, 210, 211, 211, 212, 213, 214, 214, 215, 216, 217, 217, 218, 219, 220, 220,
    221, 222, 223, 223, 224, 225, 225, 226, 227, 228, 228, 229, 230, 231, 231, 232,
    233, 233, 234, 235, 236, 236, 237, 238, 238, 239, 240, 241, 241, 242, 243, 243,
    244, 245, 245, 246, 247, 248, 248, 249, 250, 250, 251, 252, 252, 253, 254, 255,
};

// clang-format on

// The image grows at its end. Whatever is added gives back its offset, for the lists that follow to refer to.
class Builder {
public:
    // A type of its own, so that Entry can tell a place in the image from a plain number by
    // overload. It does not turn into an integer by itself, so an offset cannot end up in a list
    // as a literal value.
    enum class Offset : uint32_t {};

    struct Entry {
        Entry(uint8_t id, Offset target) : id(id), content(uint32_t(target)), is_reference(true) {}
        Entry(uint8_t id, uint32_t value) : id(id), content(value) {}

        uint8_t id;
        // Either a position in the image or a value of which 24 bits are kept; is_reference tells
        // which.
        uint32_t content;
        bool is_reference = false;
    };

    Offset words(const Words &words) {
        const size_t start = image.size();
        // Growing the image may move it in memory, so callers keep offsets and never pointers into
        // it.
        image.resize(start + size_in_bytes(words));
        store_words(&image[start], words);
        return Offset(start);
    }

    Offset bytes(std::span<const uint8_t> bytes) {
        const size_t start = image.size();
        image.insert(image.end(), bytes.begin(), bytes.end());
        return Offset(start);
    }

    // Stores the closing zero as well and pads to an even length, because words may follow:
    // "Vantor" takes 7 bytes and one of padding.
    Offset string(const std::string &text) {
        const Offset start = bytes({reinterpret_cast<const uint8_t *>(text.c_str()), text.size() + 1});
        if (image.size() % 2) image.push_back(0);
        return start;
    }

    // A block's length counts its own four bytes.
    Offset block(const Words &contents) { return words(long_word(4 + size_in_bytes(contents)) + contents); }

    // A reference is stored as the distance from the entry itself, whose position is the current
    // end of the image. Targets are written earlier, so the distance is negative: an entry at 0x40
    // that points to 0x10 holds 0xFFFFD0. The mask keeps the sign bits out of the ID in the top
    // byte.
    void entry(const Entry &entry) {
        const uint32_t content = entry.is_reference ? entry.content - image.size() : entry.content;
        words(long_word(uint32_t{entry.id} << 24 | (content & 0xFFFFFF)));
    }

    // The argument is built before the call, so whatever nested calls append lies ahead of the
    // list and not inside it. The Slot Manager expects ascending IDs; nothing is sorted here, so
    // callers must pass them in that order.
    Offset list(const std::vector<Entry> &entries) {
        const size_t start = image.size();
        for (const Entry &each : entries) entry(each);
        entry({endOfList, 0});
        return Offset(start);
    }

    std::vector<uint8_t> image;
};

using Offset = Builder::Offset;

// Every piece is written before the list that names it, since an offset exists only once its bytes
// are in the image.
Offset board_resource(Builder &rom) {
    const Offset type = rom.words({1, 0, 0, 0});
    const Offset name = rom.string("Vantor Slot ROM");
    const Offset vendor = rom.list({
        {vendorId, rom.string("Orvanel")},
        {revLevel, rom.string("V" + std::to_string(VERSION_MAJOR) + "." + std::to_string(VERSION_MINOR))},
        {partNum, rom.string("Vantor")},
        {date, rom.string("Jan 30 2002")},
    });
    return rom.list({{sRsrcType, type}, {sRsrcName, name}, {boardId, BOARD_ID}, {vendorInfo, vendor}});
}

Offset driver_directory(Builder &rom, const Words &driver) { return rom.list({{sMacOS68020, rom.block(driver)}}); }

Offset gamma_directory(Builder &rom) {
    // The length is counted by hand because the contents are not all words: 4 for itself, 2 for
    // the ID, 20 for the name with its zero, 12 for the header and 256 for the ramp make 294. A
    // different name changes it.
    const Offset block = rom.words(long_word(294) + Words{0x2000});
    rom.string("Mac HiRes Std Gamma");
    rom.words({0, 0, 0, 1, 256, 8});  // version, type, formula size, channels, entries, bits of an entry
    rom.bytes(GAMMA_RAMP);
    return rom.list({{defaultGamma, block}});
}

Offset VModeParms(Builder &rom, const video_mode &mode, video_depth depth) {
    constexpr Words DPI_72 = long_word(FIXED_72_DPI);
    const uint16_t row_bytes = video_bytes_per_row(depth, mode.display_mode_id);
    const PixelFormat &pixel = PIXEL_FORMATS[depth];
    // Top, left, bottom, right: the height comes before the width.
    const Words bounds = {0, 0, uint16_t(mode.height), uint16_t(mode.width)};
    const Words no_packing = {0, 0, 0, 0};  // version, packing type, packing size
    const Words no_planes = {0, 0, 0, 0};   // plane bytes, and a spare long
    // The order and width of these fields are fixed by the Mac's video parameter format. They take
    // 46 bytes, so the block gives its length as 50.
    return rom.block(long_word(0) + Words{row_bytes} + bounds + no_packing + DPI_72 + DPI_72 +
                     Words{pixel.pixel_type, pixel.pixel_size, pixel.component_count, pixel.component_size} +
                     no_planes);
}

Offset VModeDesc(Builder &rom, Offset parameters, bool direct) {
    // One page per mode. The device type tells the Mac whether pixels hold colours directly or
    // index a colour table.
    return rom.list({{mVidParams, parameters}, {mPageCnt, 1}, {mDevType, direct ? DIRECT_DEVICE : CLUT_DEVICE}});
}

Offset video_resource(Builder &rom) {
    const Offset type = rom.words({3, 1, 1, BOARD_ID});
    const Offset name = rom.string("Display_Video_Apple_Vantor");
    const Offset base = rom.words(long_word(VideoMonitor.frame_base_mac));
    const Offset length = rom.words(long_word(0));
    const Offset driver = driver_directory(rom, video_driver);
    const Offset gamma = gamma_directory(rom);

    std::vector<Builder::Entry> entries = {
        {sRsrcType, type},   {sRsrcName, name},     {sRsrcDrvrDir, driver}, {sRsrcHWDevId, BOARD_ID},
        {minorBaseOS, base}, {minorLength, length}, {sGammaDir, gamma},     {sVidAttributes, 6},
    };
    // Indexed by the depth itself, so the values in ALL_DEPTHS have to run from 0 without gaps.
    Offset parameters[ALL_DEPTHS.size()];
    for (video_depth depth : ALL_DEPTHS) parameters[depth] = VModeParms(rom, VideoMonitor.mode, depth);
    for (video_depth depth : ALL_DEPTHS) {
        // The mode list is written for each depth, but only a depth that the monitor has gets an
        // entry that leads to it. The size of the image thus does not depend on the monitor's
        // depths.
        const Offset mode_list = VModeDesc(rom, parameters[depth], is_direct(depth));
        if (video_has_depth(depth)) entries.emplace_back(apple_mode_for_depth[depth], mode_list);
    }
    return rom.list(entries);
}

// Each RAM entry points to two longs, the first and the last address of a range. The minor one,
// 0xF0800000 to 0xF0FFFFFF, spans 8 MB.
Offset cpu_resource(Builder &rom) {
    return rom.list({
        {sRsrcType, rom.words({0x0A, 3, 0, 0x18})},
        {sRsrcName, rom.string("CPU_68020")},
        {majRAMSp, rom.words(long_word(0x00000000) + long_word(0x7FFFFFFF))},
        {minRAMSp, rom.words(long_word(0xF0800000) + long_word(0xF0FFFFFF))},
    });
}

Offset ether_resource(Builder &rom) {
    // This flag is kept in the entry itself: being a plain number, it selects the constructor that
    // makes no reference.
    constexpr uint32_t fOpenAtStart = 2;
    return rom.list({
        {sRsrcType, rom.words({4, 1, 1, BOARD_ID})},
        {sRsrcName, rom.string("Network_Ethernet_Apple_Vantor")},
        {sRsrcDrvrDir, driver_directory(rom, ether_driver)},
        {sRsrcFlags, fOpenAtStart},
        {sRsrcHWDevId, BOARD_ID},
    });
}

// The Slot Manager starts here, at the very end.
void format_block(Builder &rom, Offset directory) {
    // The Slot Manager recognises a declaration ROM by this constant.
    constexpr uint32_t TEST_PATTERN = 0x5A932BC7;
    constexpr uint16_t REVISION_AND_FORMAT = 0x0101, ALL_BYTE_LANES = 0x000F;
    // The whole image, including the 20 bytes still to come: 4 each for the directory entry, size,
    // checksum and test pattern, and 2 each for the other two words.
    const uint32_t size = rom.image.size() + 20;
    rom.entry({0, directory});
    // The checksum stays zero until ChecksumSlotROM fills it in from the installed copy.
    rom.words(long_word(size) + long_word(0) + Words{REVISION_AND_FORMAT} + long_word(TEST_PATTERN) +
              Words{ALL_BYTE_LANES});
}

// The image occupies the last bytes of the Mac's ROM, so slot_rom_size has to be set before this
// is called.
std::span<uint8_t> installed_image() { return {ROMBaseHost + ROMSize - slot_rom_size, slot_rom_size}; }

}  // namespace

bool InstallSlotROM() {
    Builder rom;
    const Offset directory = rom.list({
        {0x01, board_resource(rom)},
        {0x80, video_resource(rom)},
        {0xF0, cpu_resource(rom)},
        {0xF1, ether_resource(rom)},
    });
    format_block(rom, directory);

    slot_rom_size = rom.image.size();
    std::ranges::copy(rom.image, installed_image().begin());
    ChecksumSlotROM();
    return true;
}

uint32_t SlotROMSize() { return slot_rom_size; }

void ChecksumSlotROM() {
    if (!slot_rom_size) return;
    uint8_t *const checksum = installed_image().last(CHECKSUM_FROM_END).data();
    // The checksum's own bytes count as zero in the sum. Clearing them first also lets this be
    // called again after the image has been changed.
    store_big<uint32_t>(checksum, 0);
    uint32_t sum = 0;
    // Rotating before each addition makes the order of the bytes count: 0x80 and then 0x01 give
    // 0x101.
    for (uint8_t byte : installed_image()) sum = std::rotl(sum, 1) + byte;
    store_big(checksum, sum);
}
