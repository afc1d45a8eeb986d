// The display: its modes, the Mac's video driver, and what the host supplies to show the picture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "macos_defs.h"

enum video_depth { DEPTH_1, DEPTH_2, DEPTH_4, DEPTH_8, DEPTH_16, DEPTH_32 };
constexpr std::array ALL_DEPTHS = {DEPTH_1, DEPTH_2, DEPTH_4, DEPTH_8, DEPTH_16, DEPTH_32};

// How QuickDraw describes a pixel of each depth.
struct PixelFormat {
    uint16_t pixel_type, pixel_size, component_count, component_size;
};
constexpr PixelFormat PIXEL_FORMATS[] = {
    {0, 1, 1, 1}, {0, 2, 1, 2}, {0, 4, 1, 4}, {0, 8, 1, 8}, {16, 16, 3, 5}, {16, 32, 3, 8},
};

// A direct pixel holds its colour; any other is an index into the colour table.
constexpr bool is_direct(video_depth depth) { return depth >= DEPTH_16; }

// The driver and its declaration ROM give these alike: the kind of device, and the resolution in 16.16 fixed point.
constexpr uint32_t CLUT_DEVICE = 0, DIRECT_DEVICE = 2;
constexpr uint32_t FIXED_72_DPI = 72 << 16;

// Apple numbers both resolutions and depth modes from here.
constexpr uint16_t FIRST_APPLE_MODE = 0x80;

struct video_mode {
    uint32_t width;
    uint32_t height;
    uint32_t display_mode_id;
    uint32_t bytes_per_row;
    video_depth depth;

    bool operator==(const video_mode &) const = default;
};

struct video_monitor {
    uint32_t frame_base_mac;
    video_mode mode;
};

// The host display fills these in VideoInit, before the slot ROM is built.
inline std::vector<video_mode> VideoModes;
inline video_monitor VideoMonitor;
inline std::array<uint16_t, ALL_DEPTHS.size()> apple_mode_for_depth;  // 0 for a depth that no mode has

bool video_has_depth(video_depth depth);
uint32_t video_bytes_per_row(video_depth depth, uint32_t id);
void video_init_depth_list();

// Adds a mode to the list and makes it the current one. False for a pixel size that the Mac has no depth for.
bool set_video_monitor(uint32_t width, uint32_t height, uint32_t bytes_per_row, int bits_per_pixel);

// The driver.
OSErr VideoDriverOpen(uint32_t pb, uint32_t dce);
OSErr VideoDriverControl(uint32_t pb, uint32_t dce);
OSErr VideoDriverStatus(uint32_t pb, uint32_t dce);

struct VideoColor {
    uint8_t red, green, blue;

    bool operator==(const VideoColor &) const = default;
};
using VideoPalette = std::array<VideoColor, 256>;

// Supplied by the host.
bool VideoInit(bool classic);
void VideoExit();
void VideoInterrupt();
void VideoQuitFullScreen();
void video_set_palette(const VideoPalette &palette, int count);
void video_switch_to_mode(const video_mode &mode);
// The ROM area is read-only while the Mac runs, except during `change`.
void with_writable_rom(const std::function<void()> &change);
