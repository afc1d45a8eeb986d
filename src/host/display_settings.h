// The settings "frameskip" and "screen", as the display and the settings editor both read them.
#pragma once

#include <cstdint>

#include "platform/message.h"
#include "user_strings.h"

constexpr struct RefreshRate {
    StringId label;
    uint32_t what;
    int32_t frame_skip;
} REFRESH_RATES[] = {
    {STR_RATE_5HZ, message_code(" 5Hz"), 12}, {STR_RATE_7_5HZ, message_code(" 7Hz"), 8},
    {STR_RATE_10HZ, message_code("10Hz"), 6}, {STR_RATE_15HZ, message_code("15Hz"), 4},
    {STR_RATE_30HZ, message_code("30Hz"), 2}, {STR_RATE_60HZ, message_code("60Hz"), 1},
};

// "scr/BIT" is the full screen. Anything else is a window: "win/WIDTH/HEIGHT", as far as the text goes that way.
struct ScreenSetting {
    static constexpr int32_t DEFAULT_WIDTH = 512, DEFAULT_HEIGHT = 384;

    bool full_screen = false;
    int mode_bit = 0;
    long width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT;
};
ScreenSetting read_screen_setting();
