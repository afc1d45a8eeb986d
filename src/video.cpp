// The driver of the video card in the slot ROM. It keeps the colour table and answers questions about modes; the
// picture is the host's business.
#include "video.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

#include "big_endian.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "macos_util.h"
#include "slot_rom.h"

namespace {

// Control codes
enum : uint16_t {
    cscSetMode = 2,
    cscSetEntries = 3,
    cscSetGamma = 4,
    cscGrayPage = 5,
    cscSetGray = 6,
    cscSetInterrupt = 7,
    cscDirectSetEntries = 8,
    cscSetDefaultMode = 9,
    cscSwitchMode = 10,
    cscSavePreferredConfiguration = 16,
};

// Status codes
enum : uint16_t {
    cscGetMode = 2,
    cscGetEntries = 3,
    cscGetPages = 4,
    cscGetBaseAddr = 5,
    cscGetGray = 6,
    cscGetInterrupt = 7,
    cscGetGamma = 8,
    cscGetDefaultMode = 9,
    cscGetCurrentMode = 10,
    cscGetConnection = 12,
    cscGetModeTiming = 13,
    cscGetModeBaseAddress = 14,
    cscGetPreferredConfiguration = 16,
    cscGetNextResolution = 17,
    cscGetVideoParameters = 18,
    cscGetMultiConnect = 28,
};

// The records that csParam points to
constexpr uint32_t csMode = 0, csData = 2, csPage = 6, csBaseAddr = 8;
// csCount holds the index of the last entry and not their number, so 0 asks for one entry and 255
// for all 256.
constexpr uint32_t csTable = 0, csStart = 4, csCount = 6;
constexpr uint32_t csGTable = 0;
constexpr uint32_t csDisplayType = 0, csConnectTaggedType = 2, csConnectTaggedData = 3, csConnectFlags = 4,
                   csDisplayComponent = 8;
constexpr uint32_t csDisplayCountOrNumber = 0, csConnectInfo = 4;
constexpr uint32_t csTimingMode = 0, csTimingFormat = 8, csTimingData = 12, csTimingFlags = 16;
constexpr uint32_t csPreviousDisplayModeID = 0, csNextDisplayModeID = 4, csHorizontalPixels = 8, csVerticalLines = 12,
                   csRefreshRate = 16, csMaxDepthMode = 20, csResolutionFlags = 22;
constexpr uint32_t csDisplayModeID = 0, csDepthMode = 4, csVPBlockPtr = 6, csPageCount = 10, csDeviceType = 14;

// Video parameter block
constexpr uint32_t vpBaseOffset = 0, vpRowBytes = 4, vpTop = 6, vpLeft = 8, vpBottom = 10, vpRight = 12, vpVersion = 14,
                   vpPackType = 16, vpPackSize = 18, vpHRes = 22, vpVRes = 26, vpPixelType = 30, vpPixelSize = 32,
                   vpCmpCount = 34, vpCmpSize = 36;

// ColorSpec
constexpr uint32_t specValue = 0, specRed = 2, specGreen = 4, specBlue = 6, SIZEOF_ColorSpec = 8;

// Gamma table
constexpr uint32_t gVersion = 0, gType = 2, gFormulaSize = 4, gChanCnt = 6, gDataCnt = 8, gDataWidth = 10,
                   gFormulaData = 12;

// The Slot Manager: its parameter block and its selectors
constexpr uint32_t spsPointer = 4, spSlot = 49, spID = 50, spExtDev = 51, SIZEOF_SpBlock = 56;
constexpr uint32_t sFindStruct = 6, sRsrcInfo = 22, sUpdateSRT = 43;
constexpr uint32_t BLOCK_LENGTH_SIZE = 4;

// A slot driver's device control entry
constexpr uint32_t dCtlSlot = 40, dCtlSlotId = 41, dCtlDevBase = 42;

// Where QuickDraw keeps the screen's address
constexpr uint32_t ScrnBase = 0x0824, CrsrBase = 0x0898, MainDevice = 0x08A4;
constexpr uint32_t gdPMap = 22, pmBaseAddr = 0;

constexpr uint32_t BY_VALUE = 0xFFFF;  // as csStart: each ColorSpec names its own entry
// The negative constants wrap to 0xFFFFFFFE and 0xFFFFFFFD, which is how mac_lget returns them, so
// they compare equal as unsigned values. They also lie far above LAST_MODE_ID, so none of them can
// pass for a listed id.
constexpr uint32_t CURRENT_RESOLUTION = 0, FIRST_RESOLUTION = -2, NO_MORE_RESOLUTIONS = -3, LAST_MODE_ID = 0xFF;
constexpr uint32_t COUNT_CONNECTIONS = -1;
constexpr uint32_t MODELESS_CONNECT = 8, CONNECT_FLAGS = 0x43;
// 11 is 1 + 2 + 8, which leaves the bit of value 4 clear for TIMING_IS_DEFAULT.
constexpr uint32_t TIMING_FLAGS = 11, TIMING_IS_DEFAULT = 4;
// A 16.16 fixed-point number, 0x004B0000, as csRefreshRate expects.
constexpr uint32_t FIXED_75_HZ = 75 << 16;

// By depth
constexpr int PALETTE_SIZES[] = {2, 4, 16, 256, 32, 256};
// Each long holds alternating pixels of all ones and all zeros at its depth: 0xF0F0F0F0 is eight
// pixels of 4 bits, 0xFFFF0000 two of 16 bits. At 32 bits a long is a single pixel, so gray_page
// has to do the alternating itself.
constexpr uint32_t GRAY_PATTERNS[] = {0xAAAAAAAA, 0xCCCCCCCC, 0xF0F0F0F0, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};

// The whole state of the driver. VideoDriverOpen resets it, and the control and status calls work
// on it. Addresses in it are Mac addresses, with 0 for none.
struct {
    const video_monitor *monitor = &VideoMonitor;
    VideoPalette palette{};  // after grey mapping and gamma correction
    bool gray_mapping = false;
    bool vbl_enabled = false;
    // Set by the first cscGetVideoParameters and cleared again by opening the driver. It decides
    // whether switch_mode updates QuickDraw's own copies of the screen address.
    bool display_mgr_seen = false;
    uint32_t gamma_table = 0;
    // The capacity of the block and not the length of the table in it; a shorter table reuses the
    // block and leaves this as it is.
    uint32_t gamma_table_size = 0;
    uint16_t current_mode = 0;
    uint32_t current_id = 0;
    uint16_t preferred_mode = 0;
    uint32_t preferred_id = 0;
    // One Slot Manager parameter block, shared by all calls to slot_manager. While it is 0,
    // set_mode refuses to change the mode.
    uint32_t slot_param = 0;
} VidLocal;

video_depth current_depth() { return VidLocal.monitor->mode.depth; }
uint32_t frame_base() { return VidLocal.monitor->frame_base_mac; }

// Both the resolution and the depth must match. The result points into VideoModes itself, and null
// means that the host offers no such combination.
const video_mode *find_mode(uint32_t id, uint16_t depth_mode) {
    for (const auto &mode : VideoModes)
        if (mode.display_mode_id == id && apple_mode_for_depth[mode.depth] == depth_mode) return &mode;
    return nullptr;
}

// Finds the first mode with this id, whatever its depth. Use the result for its size or to learn
// that the id exists, but not for depth or row length.
const video_mode *find_resolution(uint32_t id) {
    const auto mode = std::ranges::find(VideoModes, id, &video_mode::display_mode_id);
    return mode == VideoModes.end() ? nullptr : &*mode;
}

void show_palette() { video_set_palette(VidLocal.palette, PALETTE_SIZES[current_depth()]); }

// Fills the whole palette, and not just the entries of the current depth, because switch_mode
// calls this before the depth changes. The colours set earlier are lost, and the Mac has to set
// them again.
void show_gray_palette() {
    VidLocal.palette.fill({0x7F, 0x7F, 0x7F});
    video_set_palette(VidLocal.palette, VidLocal.palette.size());
}

// Gamma

struct GammaTable {
    // A view of the table in Mac memory, header included, and not a copy. Don't keep it past the
    // current call.
    std::span<const uint8_t> bytes;
    // The offset counts from the start of the table. A stride of 0 makes red, green and blue share
    // one curve, and the shift reduces an 8-bit level to the width of the index.
    uint32_t data_offset, channel_stride, shift;

    // With three curves of 256 entries and no formula data, green (channel 1) at level 0x80 reads
    // byte 12 + 256 + 128 = 396. The index needs no check here, because read_gamma_table has
    // matched the number of entries to the shift.
    uint8_t look_up(int channel, uint8_t level) const {
        return bytes[data_offset + channel * channel_stride + (level >> shift)];
    }
};

// The driver's own table passes through here on every use too: it lies in Mac memory, where anyone may change it.
std::optional<GammaTable> read_gamma_table(uint32_t table) {
    const uint32_t channels = mac_wget(table + gChanCnt), entries = mac_wget(table + gDataCnt);
    const uint32_t data_width = mac_wget(table + gDataWidth);
    if (table == 0 || mac_wget(table + gVersion) != 0 || mac_wget(table + gType) != 0) return {};
    // The width is tested before it is used as a shift count. Exactly 2^width entries are
    // required, so that a level shifted down to that width cannot run past its curve.
    if ((channels != 1 && channels != 3) || data_width > 8 || entries != 1u << data_width) return {};

    const uint32_t data_offset = gFormulaData + mac_wget(table + gFormulaSize);
    // The range check covers the header, the formula data and every curve. For one channel of 256
    // entries without formula data that is 12 + 256 = 268 bytes.
    const auto bytes = mac_readable(table, data_offset + channels * entries);
    if (!bytes) return {};
    return GammaTable{*bytes, data_offset, channels == 3 ? entries : 0, 8 - data_width};
}

// Without a usable table the colour passes unchanged, so a failed allocation or a damaged table
// costs the correction but not the picture.
VideoColor gamma_corrected(VideoColor color) {
    const auto gamma = read_gamma_table(VidLocal.gamma_table);
    if (!gamma) return color;
    return {gamma->look_up(0, color.red), gamma->look_up(1, color.green), gamma->look_up(2, color.blue)};
}

// At a direct depth the palette is the gamma curve itself.
void load_ramp_palette() {
    const int size = PALETTE_SIZES[current_depth()];
    for (int i = 0; i < size; ++i) {
        // Spreads the entries over the 8-bit range. With 32 entries the steps are 8 wide, so entry
        // 1 gets level 8 and entry 31 gets 248; with 256 entries the level equals the index.
        const uint8_t level = i * 256 / size;
        VidLocal.palette[i] = gamma_corrected({level, level, level});
    }
    show_palette();
}

std::vector<uint8_t> identity_gamma_table() {
    // Version, type and formula size 0, then one channel of 256 entries, 8 bits each.
    std::vector<uint8_t> table = {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 8};
    table.resize(gFormulaData + 256);
    // Entry n holds n, so this curve changes nothing. The type of the elements is one byte, and
    // 256 entries just fit without wrapping.
    std::iota(table.begin() + gFormulaData, table.end(), 0);
    return table;
}

// The block grows but never shrinks. The old one is released before the new one is requested, so
// after a failure there is no table at all: both fields are 0 and colours go uncorrected. Any
// address of the old block is stale after this call.
bool reserve_gamma_table(uint32_t size) {
    if (size <= VidLocal.gamma_table_size) return true;
    if (VidLocal.gamma_table) DisposePtr(VidLocal.gamma_table);
    VidLocal.gamma_table = NewPtrSysClear(size);
    VidLocal.gamma_table_size = VidLocal.gamma_table ? size : 0;
    return VidLocal.gamma_table != 0;
}

// Table 0 asks for the default.
bool set_gamma_table(uint32_t table) {
    // Copied first, since the caller's table may be the very block that is about to be replaced.
    std::vector<uint8_t> bytes = identity_gamma_table();
    // A malformed table is refused here, before the current one is touched. The copy takes just
    // the bytes that were checked, header and curves.
    if (table != 0) {
        const auto gamma = read_gamma_table(table);
        if (!gamma) return false;
        bytes.assign(gamma->bytes.begin(), gamma->bytes.end());
    }
    if (!reserve_gamma_table(bytes.size()) || !mac_blkput(VidLocal.gamma_table, bytes.data(), bytes.size()))
        return false;

    // At a direct depth the palette is derived from the curve and must be rebuilt at once. At the
    // other depths the entries keep the correction they were stored with until the Mac sets them
    // again.
    if (is_direct(current_depth())) load_ramp_palette();
    return true;
}

// The colour table

// Calls `visit` with each ColorSpec of the request and the palette entry that it stands for.
OSErr for_each_entry(uint32_t param, void (*visit)(uint32_t record, VideoColor &entry)) {
    const uint32_t table = mac_lget(param + csTable);
    const uint32_t start = mac_wget(param + csStart), last = mac_wget(param + csCount);
    // All limits are checked before the first visit, so a refused request changes nothing. Start
    // 16 with count 15 covers entries 16 to 31, while start 250 with count 10 would end at 260 and
    // is refused.
    if (table == 0 || last > 255 || (start != BY_VALUE && start + last > 255)) return paramErr;

    for (uint32_t i = 0; i <= last; ++i) {
        const uint32_t record = table + i * SIZEOF_ColorSpec;
        // In the BY_VALUE form the index comes from the Mac's table and has not been checked, so
        // the mask keeps it within 0 to 255. Duplicates are allowed, and the last one wins.
        visit(record, VidLocal.palette[start == BY_VALUE ? mac_wget(record + specValue) & 0xFF : start + i]);
    }
    return noErr;
}

void set_entry(uint32_t record, VideoColor &entry) {
    // Mac colours have 16 bits per component and the palette has 8, so the low byte is dropped:
    // 0x80FF becomes 0x80.
    const auto high_byte = [&](uint32_t field) { return uint8_t(mac_wget(record + field) >> 8); };
    VideoColor color{high_byte(specRed), high_byte(specGreen), high_byte(specBlue)};
    if (VidLocal.gray_mapping && !is_direct(current_depth())) {
        // The weights are fractions of 65536 for red, green and blue, and they add up to 65535, so
        // the result fits in a byte. Pure green gives 255 * 38666 >> 16 = 150. The mapping comes
        // before the gamma correction, which therefore works on the grey level.
        const uint8_t luminance = (color.red * 19660 + color.green * 38666 + color.blue * 7209) >> 16;
        color = {luminance, luminance, luminance};
    }
    entry = gamma_corrected(color);
}

// Multiplying by 0x101 repeats the byte in both halves of the word, so 0x7F becomes 0x7F7F and
// 0xFF becomes the full 0xFFFF. The value field of the record stays as it was.
void get_entry(uint32_t record, VideoColor &entry) {
    mac_wput(record + specRed, entry.red * 0x101);
    mac_wput(record + specGreen, entry.green * 0x101);
    mac_wput(record + specBlue, entry.blue * 0x101);
}

OSErr set_entries(uint32_t param, bool direct) {
    // Indexed and direct depths have a control call each, and a call of the wrong kind is refused
    // before it can overwrite the palette.
    if (direct != is_direct(current_depth())) return controlErr;
    const OSErr result = for_each_entry(param, set_entry);
    if (result == noErr) show_palette();
    return result;
}

// A checkerboard of single pixels.
OSErr gray_page(uint32_t param) {
    if (mac_wget(param + csPage) != 0) return paramErr;

    const video_mode &mode = VidLocal.monitor->mode;
    uint32_t pattern = GRAY_PATTERNS[mode.depth];
    // Inverting the pattern on each new row shifts the alternation by one pixel, which turns
    // stripes into a checkerboard. At 1 bit per pixel the rows alternate between 0xAAAAAAAA and
    // 0x55555555.
    for (uint32_t y = 0; y < mode.height; ++y, pattern = ~pattern) {
        for (uint32_t x = 0; x < mode.bytes_per_row; x += 4) {
            mac_lput(frame_base() + y * mode.bytes_per_row + x, pattern);
            if (mode.depth == DEPTH_32) pattern = ~pattern;
        }
    }
    // switch_mode leaves the palette uniformly grey. At a direct depth this puts the gamma curve
    // back.
    if (is_direct(mode.depth)) load_ramp_palette();
    return noErr;
}

// Switching modes

// Returns the pointer that the call leaves in the parameter block.
uint32_t slot_manager(uint32_t selector, uint8_t id) {
    // The pointer in the block is both input and output: a search starts from what the previous
    // call left there. Callers can therefore chain calls to descend through the slot ROM, but must
    // restore spsPointer to start again from a higher level.
    mac_bput(VidLocal.slot_param + spID, id);
    call_trap(trap::SlotManager, {.d = {selector}, .a = {VidLocal.slot_param}});
    return mac_lget(VidLocal.slot_param + spsPointer);
}

// The address comes from the Mac, so a word outside the slot ROM is dropped.
void put_slot_rom_word(uint32_t address, uint16_t value) {
    // An address below the ROM wraps to a huge offset and fails the upper limit. The slot ROM is
    // the tail of the ROM, which gives the lower limit. The sum is done in 64 bits, since an
    // offset of 0xFFFFFFFE plus 2 would be 0 in 32 bits and pass.
    const uint32_t offset = address - ROMBaseMac;
    if (offset < ROMSize - SlotROMSize() || uint64_t{offset} + 2 > ROMSize) return;
    store_big(ROMBaseHost + offset, value);
}

// Rewrites the slot ROM's description of the mode, so that the Mac finds the new address and size
// there. It needs slot_param, and frame_base() must already be that of the new mode, so it runs
// after video_switch_to_mode.
void describe_mode_in_slot_rom(const video_mode &mode, uint32_t dce) {
    mac_bput(VidLocal.slot_param + spSlot, mac_bget(dce + dCtlSlot));
    mac_bput(VidLocal.slot_param + spExtDev, 0);
    const uint32_t resource = slot_manager(sRsrcInfo, mac_bget(dce + dCtlSlotId));
    const uint32_t minor_base = slot_manager(sFindStruct, minorBaseOS);

    // The search for minorBaseOS has moved the pointer, so the next search needs the resource put
    // back first.
    mac_lput(VidLocal.slot_param + spsPointer, resource);
    // The result is not needed here, because the entry found stays in the block as the starting
    // point for mVidParams.
    slot_manager(sFindStruct, apple_mode_for_depth[mode.depth]);
    const uint32_t vp = slot_manager(sFindStruct, mVidParams) + BLOCK_LENGTH_SIZE;

    with_writable_rom([&] {
        // The 32-bit address goes in as two big-endian words, high half first: 0x12345678 is
        // stored as 0x1234 and 0x5678.
        put_slot_rom_word(minor_base, frame_base() >> 16);
        put_slot_rom_word(minor_base + 2, frame_base());
        put_slot_rom_word(vp + vpRowBytes, mode.bytes_per_row);
        put_slot_rom_word(vp + vpBottom, mode.height);
        put_slot_rom_word(vp + vpRight, mode.width);
        // The checksum has to follow the last changed word, or it would not match the contents.
        ChecksumSlotROM();
    });
    // Comes after the ROM is finished, so that the slot resource table is updated from the new
    // contents.
    slot_manager(sUpdateSRT, mac_bget(dce + dCtlSlotId));
}

// The order matters. The palette goes grey first, so the old picture is not seen in wrong colours
// during the change. Each frame_base() below is read after the host has switched, since the
// address may have moved with the mode.
void switch_mode(const video_mode &mode, uint32_t param, uint32_t dce) {
    show_gray_palette();
    video_switch_to_mode(mode);
    VidLocal.current_mode = apple_mode_for_depth[mode.depth];
    VidLocal.current_id = mode.display_mode_id;

    describe_mode_in_slot_rom(mode, dce);
    mac_lput(dce + dCtlDevBase, frame_base());
    mac_lput(param + csBaseAddr, frame_base());

    // Without the Display Manager, nobody else tells QuickDraw.
    if (VidLocal.display_mgr_seen) return;
    mac_lput(ScrnBase, frame_base());
    mac_lput(CrsrBase, frame_base());
    // MainDevice holds a handle, so two reads lead to the device record. Its gdPMap is a handle as
    // well, and two more reads lead to the pixel map, whose first field is the base address.
    const uint32_t device = mac_lget(mac_lget(MainDevice));
    mac_lput(mac_lget(mac_lget(device + gdPMap)) + pmBaseAddr, frame_base());
}

OSErr set_mode(uint32_t id, uint32_t param, uint32_t dce) {
    const uint16_t depth_mode = mac_wget(param + csMode);
    // Written before any check, so the caller gets the current address even when the call is
    // refused or nothing changes. switch_mode overwrites it after a real change.
    mac_lput(param + csBaseAddr, frame_base());
    if (mac_wget(param + csPage) != 0) return paramErr;
    // Without this early return, asking for the mode already in use would turn the palette grey.
    if (depth_mode == VidLocal.current_mode && id == VidLocal.current_id) return noErr;

    const video_mode *mode = find_mode(id, depth_mode);
    if (!mode) return paramErr;
    if (!VidLocal.slot_param) return notOpenErr;
    switch_mode(*mode, param, dce);
    return noErr;
}

// What the Display Manager asks

OSErr get_connection(uint32_t info) {
    mac_wput(info + csDisplayType, MODELESS_CONNECT);
    mac_bput(info + csConnectTaggedType, 0);
    mac_bput(info + csConnectTaggedData, 0);
    mac_lput(info + csConnectFlags, CONNECT_FLAGS);
    mac_lput(info + csDisplayComponent, 0);
    return noErr;
}

OSErr get_multi_connect(uint32_t param) {
    const uint32_t number = mac_lget(param + csDisplayCountOrNumber);
    // The embedded connection record has the same layout as the one for cscGetConnection, just 4
    // bytes further on. Connections count from 1, and there is one.
    if (number == 1) return get_connection(param + csConnectInfo);
    if (number != COUNT_CONNECTIONS) return paramErr;
    mac_lput(param + csDisplayCountOrNumber, 1);
    return noErr;
}

OSErr get_mode_timing(uint32_t param) {
    const uint32_t id = mac_lget(param + csTimingMode);
    if (!find_resolution(id)) return paramErr;
    mac_lput(param + csTimingFormat, fourcc("decl"));
    mac_lput(param + csTimingData, 0);
    // The preferred resolution gets 11 | 4 = 15 and the others get 11.
    mac_lput(param + csTimingFlags, TIMING_FLAGS | (id == VidLocal.preferred_id ? TIMING_IS_DEFAULT : 0));
    return noErr;
}

uint32_t resolution_after(uint32_t previous) {
    // The current id is returned without looking it up, which is why get_next_resolution allows
    // for a missing mode.
    if (previous == CURRENT_RESOLUTION) return VidLocal.current_id;
    // Walks upwards through the ids and skips the gaps. If just 130 and 133 exist,
    // FIRST_RESOLUTION yields 130, then 130 yields 133, and 133 yields NO_MORE_RESOLUTIONS. The
    // order of VideoModes does not matter.
    for (uint32_t id = previous == FIRST_RESOLUTION ? FIRST_APPLE_MODE : previous + 1; id <= LAST_MODE_ID; ++id)
        if (find_resolution(id)) return id;
    return NO_MORE_RESOLUTIONS;
}

OSErr get_next_resolution(uint32_t param) {
    const uint32_t previous = mac_lget(param + csPreviousDisplayModeID);
    if (previous != CURRENT_RESOLUTION && previous != FIRST_RESOLUTION && !find_resolution(previous)) return paramErr;

    const uint32_t id = resolution_after(previous);
    mac_lput(param + csNextDisplayModeID, id);
    // The end of the list is a success and not an error. The size fields keep whatever the caller
    // had in them.
    if (id == NO_MORE_RESOLUTIONS) return noErr;

    const video_mode *mode = find_resolution(id);
    mac_lput(param + csHorizontalPixels, mode ? mode->width : 0);
    mac_lput(param + csVerticalLines, mode ? mode->height : 0);
    mac_lput(param + csRefreshRate, FIXED_75_HZ);
    // The depth modes are numbered upwards, so the deepest has the highest number.
    mac_wput(param + csMaxDepthMode, std::ranges::max(apple_mode_for_depth));
    mac_lput(param + csResolutionFlags, 0);
    return noErr;
}

OSErr get_video_parameters(uint32_t param) {
    // Set before the lookup, so a question about an unknown mode counts as well. From here on
    // switch_mode leaves QuickDraw's globals alone.
    VidLocal.display_mgr_seen = true;
    const video_mode *mode = find_mode(mac_lget(param + csDisplayModeID), mac_wget(param + csDepthMode));
    if (!mode) return paramErr;

    const uint32_t vp = mac_lget(param + csVPBlockPtr);
    const PixelFormat &format = PIXEL_FORMATS[mode->depth];
    mac_lput(vp + vpBaseOffset, 0);
    mac_wput(vp + vpRowBytes, mode->bytes_per_row);
    mac_wput(vp + vpTop, 0);
    mac_wput(vp + vpLeft, 0);
    mac_wput(vp + vpBottom, mode->height);
    mac_wput(vp + vpRight, mode->width);
    mac_wput(vp + vpVersion, 0);
    mac_wput(vp + vpPackType, 0);
    mac_lput(vp + vpPackSize, 0);
    mac_lput(vp + vpHRes, FIXED_72_DPI);
    mac_lput(vp + vpVRes, FIXED_72_DPI);
    mac_wput(vp + vpPixelType, format.pixel_type);
    mac_wput(vp + vpPixelSize, format.pixel_size);
    mac_wput(vp + vpCmpCount, format.component_count);
    mac_wput(vp + vpCmpSize, format.component_size);
    mac_lput(param + csPageCount, 1);
    mac_lput(param + csDeviceType, is_direct(mode->depth) ? DIRECT_DEVICE : CLUT_DEVICE);
    return noErr;
}

}  // namespace

OSErr VideoDriverOpen(uint32_t /*pb*/, uint32_t /*dce*/) {
    if (VideoModes.empty()) std::fputs("No valid video modes found (broken video driver?)\n", stderr);

    // Back to the defaults, with no gamma table and no parameter block, so set_gamma_table below
    // allocates a new one.
    VidLocal = {};
    VidLocal.current_mode = VidLocal.preferred_mode = apple_mode_for_depth[current_depth()];
    VidLocal.current_id = VidLocal.preferred_id = VidLocal.monitor->mode.display_mode_id;

    VidLocal.slot_param = NewPtrSysClear(SIZEOF_SpBlock);
    if (!VidLocal.slot_param) return memFullErr;

    // A failure here is tolerated, as colours then go uncorrected. At a direct depth this call
    // also shows the ramp, so the grey palette has to come after it.
    set_gamma_table(0);
    show_gray_palette();
    return noErr;
}

OSErr VideoDriverControl(uint32_t pb, uint32_t dce) {
    const uint16_t code = mac_wget(pb + csCode);
    const uint32_t param = mac_lget(pb + csParam);
    switch (code) {
    // cscSetMode changes the depth within the current resolution, while cscSwitchMode brings its
    // own resolution id in csData.
    case cscSetMode: return set_mode(VidLocal.current_id, param, dce);
    case cscSwitchMode: return set_mode(mac_lget(param + csData), param, dce);
    case cscSetEntries: return set_entries(param, false);
    case cscDirectSetEntries: return set_entries(param, true);
    // A malformed table and a lack of memory give the same error, because set_gamma_table returns
    // a plain bool.
    case cscSetGamma: return set_gamma_table(mac_lget(param + csGTable)) ? noErr : memFullErr;
    case cscGrayPage: return gray_page(param);
    case cscSetGray: VidLocal.gray_mapping = mac_bget(param + csMode) != 0; return noErr;
    // The flag is inverted: 0 turns the interrupt on. cscGetInterrupt inverts it back.
    case cscSetInterrupt: VidLocal.vbl_enabled = mac_bget(param + csMode) == 0; return noErr;
    case cscSetDefaultMode: VidLocal.preferred_mode = mac_bget(param + csMode); return noErr;
    case cscSavePreferredConfiguration:
        VidLocal.preferred_mode = mac_wget(param + csMode);
        VidLocal.preferred_id = mac_lget(param + csData);
        return noErr;
    default: std::printf("WARNING: Unknown VideoDriverControl(%d)\n", code); return controlErr;
    }
}

OSErr VideoDriverStatus(uint32_t pb, uint32_t /*dce*/) {
    const uint16_t code = mac_wget(pb + csCode);
    const uint32_t param = mac_lget(pb + csParam);
    switch (code) {
    // The three cases build on each other: this one adds the resolution id, cscGetMode the depth
    // mode and page, and all of them end with the base address.
    case cscGetCurrentMode: mac_lput(param + csData, VidLocal.current_id); [[fallthrough]];
    case cscGetMode:
        mac_wput(param + csMode, VidLocal.current_mode);
        mac_wput(param + csPage, 0);
        [[fallthrough]];
    case cscGetModeBaseAddress: mac_lput(param + csBaseAddr, frame_base()); return noErr;
    case cscGetBaseAddr:
        // The address is written even for a page other than 0, which is then reported as an error.
        mac_lput(param + csBaseAddr, frame_base());
        return mac_wget(param + csPage) == 0 ? noErr : paramErr;
    case cscGetEntries: return for_each_entry(param, get_entry);
    case cscGetPages: mac_wput(param + csPage, 1); return noErr;
    case cscGetGray: mac_bput(param + csMode, VidLocal.gray_mapping); return noErr;
    case cscGetInterrupt: mac_bput(param + csMode, !VidLocal.vbl_enabled); return noErr;
    case cscGetGamma: mac_lput(param + csGTable, VidLocal.gamma_table); return noErr;
    case cscGetDefaultMode: mac_bput(param + csMode, VidLocal.preferred_mode); return noErr;
    case cscGetPreferredConfiguration:
        mac_wput(param + csMode, VidLocal.preferred_mode);
        mac_lput(param + csData, VidLocal.preferred_id);
        return noErr;
    case cscGetConnection: return get_connection(param);
    case cscGetMultiConnect: return get_multi_connect(param);
    case cscGetModeTiming: return get_mode_timing(param);
    case cscGetNextResolution: return get_next_resolution(param);
    case cscGetVideoParameters: return get_video_parameters(param);
    default: std::printf("WARNING: Unknown VideoDriverStatus(%d)\n", code); return statusErr;
    }
}
