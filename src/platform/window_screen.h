// The full screen: a graphics card's frame buffer, scaled to the monitor.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/area.h"
#include "platform/pixels.h"
#include "platform/window.h"

// One size, and the bits that name its modes in a screen space.
struct ScreenSize {
    int32_t width, height;
    int space_bit[4];
};
constexpr int32_t SCREEN_DEPTHS[4] = {8, 15, 16, 32};
constexpr ScreenSize SCREEN_SIZES[] = {
    {640, 480, {0, 18, 5, 10}},   {800, 600, {1, 19, 6, 11}},   {1024, 768, {2, 20, 7, 12}},
    {1280, 1024, {3, 21, 8, 13}}, {1600, 1200, {4, 22, 9, 14}}, {1152, 900, {15, 23, 16, 17}},
};

// The screen space of a mode. One that the card lacks does not compile.
consteval uint32_t screen_space(int32_t width, int32_t height, int32_t bits_per_pixel) {
    const auto size =
        std::ranges::find_if(SCREEN_SIZES, [&](ScreenSize s) { return s.width == width && s.height == height; });
    return 1u << size->space_bit[std::ranges::find(SCREEN_DEPTHS, bits_per_pixel) - SCREEN_DEPTHS];
}

struct GraphicsCard {
    // The same in every mode, and more than the largest needs.
    static constexpr size_t MEMORY_SIZE = 8 << 20;

    // `space` has one bit set, which names a mode. Nothing when there is no such mode.
    static std::optional<GraphicsCard> open(uint32_t space);

    uint8_t *frame_buffer() const { return memory->base(); }

    PixelLayout mode;
    std::shared_ptr<Area> memory;  // stays for as long as anyone holds the card
};

// Keys come as messages; the mouse has to be polled.
class BWindowScreen : public BWindow {
public:
    struct Mouse {
        BPoint where;
        uint32_t buttons;
    };

    BWindowScreen(const std::string &title, GraphicsCard card);
    ~BWindowScreen() override;

    // From any thread.
    void SetColorList(const ColorTable &colors);
    // Each change of the buttons is reported once, in order, so no click is too short for the next poll.
    Mouse GetMouse();
    void SetMousePosition(BPoint where);

    // On the window's thread: first when it is shown, then whenever it loses the focus or gets it back.
    virtual void ScreenConnected(bool active) = 0;

    const GraphicsCard card;

private:
    class Monitor;

    void WindowActivated(bool active) final;

    Monitor *monitor = nullptr;
    bool connected = false;
};
