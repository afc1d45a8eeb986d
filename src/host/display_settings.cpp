/*
 * Turns the "screen" preference into a ScreenSetting, in which fields that the text does not
 * supply keep their defaults.
 */
#include "host/display_settings.h"

#include <cstdio>

#include "prefs.h"

ScreenSetting read_screen_setting() {
    const std::string text = PrefsFindString("screen").value_or("");
    ScreenSetting setting;
    setting.full_screen = std::sscanf(text.c_str(), "scr/%d", &setting.mode_bit) == 1;
    // "win/640" sets the width and leaves the height at 384.
    std::sscanf(text.c_str(), "win/%ld/%ld", &setting.width, &setting.height);
    return setting;
}
