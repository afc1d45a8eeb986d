#include "platform/direct_window.h"

#include <algorithm>

uint8_t BScreen::IndexForColor(rgb_color color) const {
    const auto distance = [&](rgb_color other) {
        const int red = other.red - color.red, green = other.green - color.green, blue = other.blue - color.blue;
        return red * red + green * green + blue * blue;
    };
    return std::ranges::min_element(colors, {}, distance) - colors.begin();
}
