// Drawing straight into the screen's frame buffer, where a screen allows it. No Linux desktop does.
#pragma once

#include "platform/pixels.h"
#include "platform/window.h"

struct BScreen {
    // The entry of `colors` that is nearest to the colour.
    uint8_t IndexForColor(rgb_color color) const;

    bool supports_direct = false;
    ColorTable colors{};  // of a screen with 8-bit pixels
};

struct clipping_rect {
    int32_t left, top, right, bottom;

    bool operator==(const clipping_rect &) const = default;
};

enum : uint32_t { B_DIRECT_START, B_DIRECT_STOP, B_DIRECT_MODIFY, B_DIRECT_MODE_MASK = 0x0F };

constexpr int32_t B_CMAP8 = 4;

struct direct_buffer_info {
    uint32_t buffer_state;
    uint8_t *bits;
    int32_t bytes_per_row;
    int32_t bits_per_pixel;
    int32_t pixel_format;
    clipping_rect window_bounds;
    clipping_rect clip_bounds;
    uint32_t clip_list_count;
};

class BDirectWindow : public BWindow {
public:
    using BWindow::BWindow;

    // A screen with direct access calls this whenever the window's place in its frame buffer changes.
    virtual void DirectConnected(const direct_buffer_info &info) = 0;
};
