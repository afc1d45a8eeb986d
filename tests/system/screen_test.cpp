// The built program on an X server, seen and handled as a user would.
#include <gmock/gmock.h>

#include <cmath>
#include <set>

#include "support/virtual_display.h"
#include "system/refresh_meter.h"
#include "system/test_rom.h"

namespace {

// The test ROM's colours, and where it draws.
constexpr uint32_t PAPER = 0xFFFFFF, INK = 0, GREEN = 0x009C00, RED = 0xFF0000, GREY = 0x636363;
constexpr int TITLE_X = 12, TITLE_Y = 12, ECHO_X = 252, ECHO_Y = 96, CELL_WIDTH = 6, CELL_HEIGHT = 12;

// The width is in Mac pixels and scale is the number of screen pixels to each, so the 512 wide
// window at scale 2 takes up 1024 on screen. Qt is told desktop_scale.
struct Display {
    const char *name, *setting;
    int width, scale;
    const char *desktop_scale = "1";
};

class Screen : public testing::TestWithParam<Display> {
protected:
    // Mac pixels, row by row. A pixel that the scaling has blurred fails the test.
    std::vector<uint32_t> look_at(int left, int top, int width, int height) {
        const Screenshot shot = desktop.screenshot(window);
        const int scale = GetParam().scale;
        std::vector<uint32_t> pixels;
        // Each Mac pixel is a block of scale by scale screen pixels. Its two opposite corners must
        // agree; otherwise -1 is stored as 0xFFFFFFFF, which equals none of the ROM's colours.
        for (int y = top * scale; y < (top + height) * scale; y += scale)
            for (int x = left * scale; x < (left + width) * scale; x += scale)
                pixels.push_back(shot.pixel(x, y) == shot.pixel(x + scale - 1, y + scale - 1) ? shot.pixel(x, y) : -1);
        return pixels;
    }

    // The pixel to the left must still be paper, which fixes the spot's left edge at x: a shift by
    // one either way fails.
    bool spot_comes_to(int x, int y, uint32_t colour) {
        return eventually([&] { return look_at(x - 1, y, 2, 1) == std::vector{PAPER, colour}; });
    }

    const VirtualDisplay desktop{"1280x960"};
    std::string window;
};

TEST_P(Screen, ShowsExactColoursEchoesKeysFollowsTheMouseAndShutsDown) {
    const Display &display = GetParam();
    TestRom mac({"adb", "slot_rom"});
    mac.set("screen", display.setting);
    mac.environment.push_back(std::string("QT_SCALE_FACTOR=") + display.desktop_scale);
    // These choices must precede start(), which writes out the settings and controls and passes on
    // the environment. Staying up leaves time to use the window until Escape ends the run.
    mac.stay_up = true;
    mac.start();
    window = desktop.focus_window("Vantor");
    ASSERT_NE(window, "") << mac.output();
    // The positions below assume the final size, which the window may reach only after it appears.
    ASSERT_TRUE(eventually([&] { return desktop.screenshot(window).width == display.width * display.scale; }));

    // The first result line, then the whole width: rows of the wrong length would skew the text into the margin.
    const auto colours = [&](int left, int top, int width, int height) {
        const auto pixels = look_at(left, top, width, height);
        return std::set(pixels.begin(), pixels.end());
    };
    // Equality of the sets also catches a blurred pixel, whose 0xFFFFFFFF would be a fifth member.
    EXPECT_TRUE(eventually([&] { return colours(0, 48, display.width, 12) == std::set{PAPER, INK, GREEN, GREY}; }));
    EXPECT_EQ(colours(0, 12, TITLE_X, 60), std::set{PAPER});

    // The title begins with the same word.
    desktop.xdotool({"type", "Vantor"});
    // Six cells of 6 by 12 pixels hold the six letters, and the title serves as the model, so no
    // font is needed here.
    const auto word_at = [&](int x, int y) { return look_at(x, y, 6 * CELL_WIDTH, CELL_HEIGHT); };
    EXPECT_TRUE(eventually([&] { return word_at(ECHO_X, ECHO_Y) == word_at(TITLE_X, TITLE_Y); }));

    // On the full screen the spot starts in the corner and gets only the motion.
    if (std::string_view(display.setting).starts_with("scr")) {
        // The motion is not multiplied by the scale: the spot is expected at Mac pixel 200, 150
        // after a move of just that much.
        desktop.xdotool({"mousemove_relative", "200", "150"});
    } else {
        // A position inside the window is in screen pixels, so at scale 2 the target 200, 150
        // becomes 400, 300.
        const auto scaled = [&](int place) { return std::to_string(place * display.scale); };
        desktop.xdotool({"mousemove", "--window", window, scaled(200), scaled(150)});
    }
    EXPECT_TRUE(spot_comes_to(200, 150, GREEN));
    desktop.xdotool({"mousedown", "1"});
    EXPECT_TRUE(spot_comes_to(200, 150, RED));

    desktop.xdotool({"mouseup", "1", "key", "Escape"});
    EXPECT_TRUE(mac.passes());
}

INSTANTIATE_TEST_SUITE_P(EachDisplay, Screen,
                         testing::Values(Display{"Window", "win/642/300", 642, 1},
                                         Display{"WindowOnAScaledDesktop", "win/512/300", 512, 2, "2"},
                                         Display{"Full8", "scr/0", 640, 2}, Display{"Full15", "scr/18", 640, 2},
                                         Display{"Full16", "scr/5", 640, 2}, Display{"Full32", "scr/10", 640, 2}),
                         [](const auto &info) { return info.param.name; });

class MacWindow : public testing::Test {
protected:
    static constexpr int HEIGHT = 200, EMPTY_ROW = 150;

    void SetUp() override {
        mac.set("screen", "win/512/" + std::to_string(HEIGHT));
        mac.stay_up = true;
        mac.start();
        window = desktop.focus_window("Vantor");
        ASSERT_NE(window, "") << mac.output();
    }

    // A busy machine upsets a measurement now and then, so one good one is enough.
    bool refreshes_every(int ticks) {
        // Rounding to whole ticks absorbs jitter, and 0 asks for a picture that stands still.
        return eventually([&] { return std::round(ticks_between_refreshes(window, EMPTY_ROW)) == ticks; });
    }

    // Declared before the Mac so that it is destroyed after it, and the program ends before its
    // display does.
    const VirtualDisplay desktop;
    TestRom mac{{"adb"}};
    std::string window;
};

TEST_F(MacWindow, TheMenuSetsEachRefreshRateAndShowsTheAboutBox) {
    // The first choice is 12 ticks, 5 refreshes a second. Each pass puts one more Down before the
    // Return, so the sixth has five extra and reaches 1 tick, 60 a second.
    std::vector<std::string> keys = {"Down", "Down", "Right", "Return"};
    for (const int ticks : {12, 8, 6, 4, 2, 1}) {
        desktop.choose_from_menu(window, HEIGHT, keys);
        ASSERT_TRUE(refreshes_every(ticks)) << ticks;
        keys.insert(keys.end() - 1, "Down");
    }

    // The box has the same title as the window.
    const auto focus = [&] { return desktop.xdotool({"getwindowfocus", "-f"}); };
    const std::string before = focus();
    desktop.choose_from_menu(window, HEIGHT, {"Down", "Return"});
    ASSERT_TRUE(eventually([&] { return focus() != before; }));
    desktop.xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return focus() == before; }));

    EXPECT_TRUE(refreshes_every(1)) << "the chosen rate comes back with the focus";
    desktop.xdotool({"key", "Escape"});
    EXPECT_TRUE(mac.passes());
}

TEST_F(MacWindow, ScrollLockFreezesThePictureAndOnlyTheMacClosesIt) {
    ASSERT_TRUE(refreshes_every(6));
    // alt+F4 goes first: had it closed the window, the frozen title could not appear.
    desktop.xdotool({"key", "alt+F4", "Scroll_Lock"});
    ASSERT_TRUE(eventually([&] { return desktop.has_window("Vantor *** FROZEN ***"); }));
    EXPECT_TRUE(refreshes_every(0));

    desktop.xdotool({"key", "Scroll_Lock"});
    EXPECT_TRUE(refreshes_every(6));
    EXPECT_TRUE(desktop.has_window("Vantor"));
    desktop.xdotool({"key", "Escape"});
    EXPECT_TRUE(mac.passes());
}

TEST(Clipboard, MacTextArrivesAsUTF8) {
    const VirtualDisplay desktop;
    TestRom mac({"clipboard"});
    mac.stay_up = true;
    ASSERT_TRUE(mac.start().wait_for_output(" clipping TEXT\n"));
    // The X clipboard is served by the program that owns it, so the Mac has to stay up while xclip
    // asks. The text is compared whole, accents, bullet and line feeds included.
    EXPECT_TRUE(eventually([] {
        Process paste({"xclip", "-o", "-selection", "clipboard"});
        return paste.wait() == 0 && paste.output() == "Crème brûlée\n• Grüße\n";
    }));
}

}  // namespace
