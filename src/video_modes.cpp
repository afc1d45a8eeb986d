// The list of modes that the host display offers.
#include <algorithm>
#include <optional>

#include "video.h"

namespace {

// Bit counts with and without the unused bits share a depth: 15 and 16 give DEPTH_16, 24 and 32
// give DEPTH_32. Anything else gives an empty result.
std::optional<video_depth> depth_of(int bits_per_pixel) {
    switch (bits_per_pixel) {
    case 1: return DEPTH_1;
    case 2: return DEPTH_2;
    case 4: return DEPTH_4;
    case 8: return DEPTH_8;
    case 15:
    case 16: return DEPTH_16;
    case 24:
    case 32: return DEPTH_32;
    default: return {};
    }
}

}  // namespace

bool video_has_depth(video_depth depth) { return std::ranges::count(VideoModes, depth, &video_mode::depth) > 0; }

uint32_t video_bytes_per_row(video_depth depth, uint32_t id) {
    for (const auto &mode : VideoModes)
        if (mode.depth == depth && mode.display_mode_id == id) return mode.bytes_per_row;

    // No such mode is listed, so the row is computed without padding from the width of that
    // resolution: 640 pixels of 16 bits take 1280 bytes. An unknown id gives 0.
    const auto same_size = std::ranges::find(VideoModes, id, &video_mode::display_mode_id);
    return same_size == VideoModes.end() ? 0 : same_size->width * PIXEL_FORMATS[depth].pixel_size / 8;
}

void video_init_depth_list() {
    uint16_t next = FIRST_APPLE_MODE;
    // Numbers go to the available depths without gaps, and a missing depth gets 0.
    for (const auto depth : ALL_DEPTHS) apple_mode_for_depth[depth] = video_has_depth(depth) ? next++ : 0;
}

bool set_video_monitor(uint32_t width, uint32_t height, uint32_t bytes_per_row, int bits_per_pixel) {
    const auto depth = depth_of(bits_per_pixel);
    if (!depth) return false;

    // The mode must be in the list before the depths are numbered.
    VideoMonitor.mode = VideoModes.emplace_back(width, height, FIRST_APPLE_MODE, bytes_per_row, *depth);
    video_init_depth_list();
    return true;
}
