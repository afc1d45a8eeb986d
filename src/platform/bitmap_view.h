// A view that shows a bitmap, and sends its window a message for every key and every move of the mouse.
#pragma once

#include <array>

#include "platform/pixels.h"
#include "platform/window.h"

// 16 by 16 pixels of one bit, two bytes to a row, the highest bit leftmost.
struct BCursor {
    uint8_t size = 16, depth = 1;
    uint8_t hot_row = 0, hot_column = 0;
    std::array<uint8_t, 32> image{}, mask{};

    bool operator==(const BCursor &) const = default;
};

class BitmapView : public BView {
public:
    explicit BitmapView(const PixelLayout &layout);

    // From any thread. The view keeps the picture and draws it again whenever it is uncovered.
    void DrawBitmapAsync(const BBitmap &bitmap);
    // What the pointer looks like while it is over the view.
    void SetViewCursor(const BCursor &cursor);

private:
    void AttachedToWindow(const BMessenger &window) override;
};
