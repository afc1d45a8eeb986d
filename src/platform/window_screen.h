// The full screen: a graphics card's frame buffer, scaled to the monitor.
#pragma once

#include <memory>
#include <optional>

#include "platform/area.h"
#include "platform/pixels.h"
#include "platform/window.h"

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
