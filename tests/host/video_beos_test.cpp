#include <gmock/gmock.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <future>

#include "alerts.h"
#include "host/mac_window.h"
#include "platform/window_server.h"
#include "prefs.h"
#include "sony.h"
#include "support/adb_listener.h"
#include "support/noise.h"
#include "support/scripted_drive.h"
#include "support/virtual_display.h"
#include "video.h"

namespace {

using Bytes = ADBListener::Bytes;
using Packets = ADBListener::Packets;

class Display : public testing::Test {
protected:
    ~Display() override { VideoExit(); }

    bool open(const std::string &screen) {
        PrefsReplaceString("screen", screen);
        const bool opened = VideoInit(false);
        memory_init();
        return opened;
    }

    TestMac mac;
    ADBListener adb{mac};
};

TEST_F(Display, TheSettingChoosesTheMode) {
    const struct {
        const char *setting;
        uint32_t width, height, bytes_per_row;
        video_depth depth = DEPTH_8;
        FrameLayout layout = FRAME_DIRECT;
        bool warns = false;
    } cases[] = {
        {"win/642/480", 642, 480, 642},
        {"win/640", 640, 384, 640},
        {"nonsense", 512, 384, 512},
        {"win/0/480", 512, 384, 512, DEPTH_8, FRAME_DIRECT, true},
        {"win/640/-1", 512, 384, 512, DEPTH_8, FRAME_DIRECT, true},
        {"win/16384/480", 512, 384, 512, DEPTH_8, FRAME_DIRECT, true},
        {"win/640/4294967776", 512, 384, 512, DEPTH_8, FRAME_DIRECT, true},
        {"scr/15", 1152, 900, 1152},
        {"scr/20", 1024, 768, 2048, DEPTH_16, FRAME_HOST_555},
        {"scr/38", 800, 600, 1600, DEPTH_16, FRAME_HOST_565},
        {"scr/14", 1600, 1200, 6400, DEPTH_32, FRAME_HOST_888},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(output_of([&] { EXPECT_TRUE(open(c.setting)); }).starts_with("WARNING: "), c.warns);
        EXPECT_THAT(VideoModes, testing::ElementsAre(video_mode{c.width, c.height, 0x80, c.bytes_per_row, c.depth}));
        EXPECT_EQ(MacFrameSize, c.bytes_per_row * c.height);
        EXPECT_EQ(MacFrameLayout, c.layout);
        VideoExit();
    }
    EXPECT_EQ(output_of([&] { EXPECT_FALSE(open("scr/24")); }), "ERROR: Cannot open Mac screen.\n");
}

TEST_F(Display, DoesNotOpenWithoutADesktop) {
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_FALSE(open("win/640/480"));
}

// A 16 by 16 pointer, one character a pixel ('#' black, 'o' white, '.' clear), then its hot spot as row and column.
std::string cursor_as_picture(const std::string &image, const std::string &mask, int row, int column) {
    std::string picture;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const auto is_set = [&](const std::string &bits) { return bits[y * 2 + x / 8] & 0x80 >> x % 8; };
            picture += is_set(image) ? '#' : is_set(mask) ? 'o' : '.';
        }
        picture += '\n';
    }
    return picture + std::to_string(row) + ',' + std::to_string(column);
}

// The pointer that the view of the Mac's screen has set, in the same form.
std::string pointer_over_the_screen() {
    std::string picture;
    on_window_thread([&] {
        for (const QWidget *widget : QApplication::allWidgets()) {
            if (!widget->testAttribute(Qt::WA_SetCursor) || widget->cursor().shape() != Qt::BitmapCursor) continue;
            const QImage image = widget->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    picture += qAlpha(pixel) == 0             ? '.'
                               : pixel == qRgb(0, 0, 0)       ? '#'
                               : pixel == qRgb(255, 255, 255) ? 'o'
                                                              : '?';
                }
                picture += '\n';
            }
            const QPoint hot_spot = widget->cursor().hotSpot();
            picture += std::to_string(hot_spot.y()) + ',' + std::to_string(hot_spot.x());
            return;
        }
    });
    return picture;
}

TEST_F(Display, ThePointerIsTheMacsCursor) {
    const struct {
        std::string image, mask;
        uint8_t row, column;
    } cursors[] = {
        {noise(32, 1), noise(32, 2), 3, 11},
        {noise(32, 3), noise(32, 4), 14, 0},
    };
    ASSERT_TRUE(open("win/64/48"));
    // Around the cursor record, and the high bytes of its hot spot's coordinates.
    mac_blkfill(0x0800, 0x7F, 0x100);
    for (const auto &[image, mask, row, column] : cursors) {
        mac_blkput(0x0844, image.data(), 32);
        mac_blkput(0x0864, mask.data(), 32);
        mac_bput(0x0885, row);
        mac_bput(0x0887, column);
        VideoInterrupt();
        const std::string expected = cursor_as_picture(image, mask, row, column);
        std::string shown;
        EXPECT_TRUE(eventually([&] { return (shown = pointer_over_the_screen()) == expected; }))
            << "shown:\n"
            << shown << "\nexpected:\n"
            << expected;
    }
}

// A window 6 pixels wide on a screen that is a buffer in memory, with its colour table upside down.
class DirectAccess : public Display {
protected:
    static constexpr int ROW = 16;

    void SetUp() override {
        ASSERT_TRUE(display_available());
        BScreen screen{.supports_direct = true};
        ColorTable palette;
        for (int i = 0; i < 256; ++i) {
            screen.colors[255 - i] = {uint8_t(i), 0, 0};
            palette[i] = {uint8_t(i), 3, 0};
        }
        window = new MacWindow(6, 2, pixels, screen);
        window->set_palette(palette);
    }
    void TearDown() override { window->Messenger().QuitAndWait(); }

    void connect(uint32_t state, int left, uint32_t clip_list_count = 1, int32_t format = B_CMAP8) {
        const clipping_rect bounds{left, 1, left + 5, 2};
        window->DirectConnected({state, frame_buffer.data(), ROW, 8, format, bounds, bounds, clip_list_count});
    }

    // Stops the drawing, then takes what has been drawn.
    Bytes take_picture() {
        connect(B_DIRECT_STOP, 0);
        const Bytes picture = frame_buffer;
        std::ranges::fill(frame_buffer, 0);
        return picture;
    }

    Bytes picture_at(int left) {
        Bytes picture(frame_buffer.size());
        for (int i = 0; i < 12; ++i) picture[(1 + i / 6) * ROW + left + i % 6] = 255 - pixels[i];
        return picture;
    }

    // The screen takes the frame buffer away and gives it back until a refresh has come in between.
    Bytes next_picture(uint32_t state, int left) {
        Bytes picture;
        eventually([&] {
            connect(state, left);
            snooze(2000);
            picture = take_picture();
            return picture != Bytes(picture.size());
        });
        return picture;
    }

    const uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes frame_buffer = Bytes(4 * ROW);
    MacWindow *window = nullptr;
};

TEST_F(DirectAccess, DrawsAtTheWindowsPlaceOnlyWhileItIsWhollyVisibleIn8Bits) {
    EXPECT_EQ(next_picture(B_DIRECT_START | 0x10, 3), picture_at(3));
    EXPECT_EQ(next_picture(B_DIRECT_MODIFY, 8), picture_at(8));

    for (const auto &[clip_list_count, format] : {std::pair{2, B_CMAP8}, {1, 5}}) {
        connect(B_DIRECT_MODIFY, 3, clip_list_count, format);
        snooze(100000);
        EXPECT_EQ(take_picture(), Bytes(4 * ROW));
    }
}

// A slow machine can only stretch the time.
TEST_F(DirectAccess, AWindowInTheBackgroundRefreshesAtFiveHertz) {
    ASSERT_TRUE(window->LockWithTimeout(60'000'000));
    window->WindowActivated(false);
    next_picture(B_DIRECT_START, 0);
    const bigtime_t start = system_time();
    for (int i = 0; i < 3; ++i) next_picture(B_DIRECT_START, 0);
    EXPECT_GE(system_time() - start, 2 * 12 * 16666);
    window->Unlock();
}

class OnDesktop : public Display {
protected:
    void show(const std::string &screen) {
        ASSERT_TRUE(open(screen));
        window = desktop.focus_window("Vantor");
        ASSERT_NE(window, "");
    }

    void point_at(int x, int y) {
        desktop.xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    }

    void set_color_zero(VideoColor color) { video_set_palette({color}, 256); }
    bool comes_to_show(uint32_t color, int x, int y) {
        return eventually([&] { return desktop.screenshot(window).pixel(x, y) == color; });
    }

    // Another window that has the focus until the result is destroyed.
    auto steal_focus() {
        struct Other : BWindow {
            Other() : BWindow("Other", 0) { AddChild(view); }
            BitmapView view{{100, 100, 8}};
        } *other = new Other;
        other->Show();
        EXPECT_NE(desktop.focus_window("Other"), "");
        return std::shared_ptr<void>(nullptr, [to = other->Messenger()](void *) { to.QuitAndWait(); });
    }

    const VirtualDisplay &desktop = lasting_display();
    std::string window;
};

TEST_F(OnDesktop, KeysDoNotRepeatOrReachTheMenuAndAllIsReleasedWithTheFocus) {
    show("win/320/200");
    desktop.choose_from_menu(window, 200, {"Escape"});
    desktop.xdotool({"key", "alt", "Tab", "keydown", "s", "sleep", "0.9", "keydown", "shift"});
    point_at(100, 50);
    desktop.xdotool({"click", "--repeat", "2", "--delay", "1", "1", "mousedown", "3"});
    EXPECT_TRUE(eventually([&] { return adb.mouse().size() >= 5; }));
    EXPECT_EQ(mac_lget(0x082C), 50 << 16 | 100);
    EXPECT_EQ(adb.keys(), (Bytes{0x37, 0xB7, 0x30, 0xB0, 0x01, 0x38}));

    const auto other = steal_focus();
    EXPECT_TRUE(eventually([&] { return adb.mouse().size() >= 6; }));
    EXPECT_EQ(adb.mouse(), (Packets{{0, 0x80}, {0x80, 0x80}, {0, 0x80}, {0x80, 0x80}, {0x80, 0}, {0x80, 0x80}}));
    EXPECT_EQ(adb.keys(), (Bytes{0x37, 0xB7, 0x30, 0xB0, 0x01, 0x38, 0x81, 0xB8}));
}

TEST_F(OnDesktop, TheMountMenuAndControlF1MountAFloppy) {
    ScriptedDrive drive(mac.scratch, ScriptedDrive::FLOPPY, "fd0");
    const uint32_t pb = mac.allocate(64), dce = mac.allocate(64);
    const auto control = [&](uint16_t code) {
        mac_wput(pb + ioVRefNum, 1);
        mac_wput(pb + csCode, code);
        EXPECT_EQ(SonyControl(pb, dce), noErr);
    };
    const auto announced = [&](size_t times) {
        return eventually([&] { return SonyInterrupt(), mac.calls_of(trap::PostEvent).size() == times; });
    };
    constexpr uint16_t EJECT = 7, ACC_RUN = 65;
    mac_lput(lowmem::UTableBase, mac.allocate(512));
    SonyInit();
    SonyOpen(pb, dce);
    control(ACC_RUN);
    show("win/320/200");

    drive.insert(std::string(1440 * 1024, 'x'));
    desktop.choose_from_menu(window, 200, {"Up", "Right", "Return"});
    EXPECT_TRUE(announced(1));

    control(EJECT);
    drive.insert(std::string(1440 * 1024, 'y'));
    desktop.xdotool({"key", "ctrl+F1"});
    EXPECT_TRUE(announced(2));
    EXPECT_TRUE(eventually([&] { return std::ranges::count(adb.keys(), 0xFA) == 1; })) << "F1 goes to the Mac too";
    SonyExit();
}

TEST_F(OnDesktop, TheFullScreenKeepsItsProportionsAndPollsTheMouse) {
    show("scr/0");
    set_color_zero({1, 2, 3});
    // 640 x 480 becomes 1280 x 960, in the middle of 1024 rows.
    ASSERT_TRUE(comes_to_show(0x010203, 1279, 991));
    const Screenshot shot = desktop.screenshot(window);
    EXPECT_THAT((std::array{shot.pixel(0, 31), shot.pixel(0, 32), shot.pixel(0, 992)}),
                testing::ElementsAre(0, 0x010203, 0));

    desktop.xdotool({"click", "--repeat", "2", "--delay", "1", "1"});
    EXPECT_TRUE(eventually([&] { return adb.mouse().size() >= 4; }));
    desktop.xdotool({"mousemove_relative", "--", "-20", "30"});
    EXPECT_TRUE(eventually([&] { return adb.mouse().size() >= 5; }));
    EXPECT_EQ(adb.mouse(), (Packets{{0, 0x80}, {0x80, 0x80}, {0, 0x80}, {0x80, 0x80}, {0x80 | 30, 0x100 - 20}}));

    // The desktop's pointer is fetched back before it can stick at an edge.
    desktop.xdotool({"mousemove_relative", "500", "0"});
    EXPECT_TRUE(eventually([&] { return desktop.xdotool({"getmouselocation"}).starts_with("x:639 y:511"); }));
}

TEST_F(OnDesktop, AHiddenFullScreenStopsTheMacButNeverWaitsForIt) {
    show("scr/0");
    // This Mac takes no ticks.
    steal_focus();
    ASSERT_EQ(desktop.focus_window("Vantor"), window);
    desktop.xdotool({"key", "s"});
    EXPECT_TRUE(eventually([&] { return adb.keys().size() == 2; }));

    std::atomic<bool> running = true;
    std::atomic<uint32_t> ticks = 0;
    const auto processor = std::async(std::launch::async, [&] {
        while (running) {
            mac_lput(MAC_FRAME_ADDRESS, ++ticks);
            VideoInterrupt();
            snooze(1000);
        }
    });
    const auto ticking = [&] {
        const uint32_t before = ticks;
        snooze(200000);
        return ticks != before;
    };

    auto other = steal_focus();
    EXPECT_TRUE(eventually([&] { return !ticking(); }));
    other.reset();
    ASSERT_EQ(desktop.focus_window("Vantor"), window);
    EXPECT_TRUE(eventually(ticking));

    // An error alert closes the screen, hidden or not. The Mac goes on, and so does its frame buffer.
    other = steal_focus();
    EXPECT_TRUE(eventually([&] { return !ticking(); }));
    PrefsReplaceBool("nogui", false);
    const auto alert = std::async(std::launch::async, [] { ErrorAlert("Trouble"); });
    EXPECT_NE(desktop.focus_window("Vantor Error"), "");
    EXPECT_FALSE(desktop.has_window("Vantor"));
    EXPECT_TRUE(eventually(ticking));
    desktop.xdotool({"key", "Return"});

    running = false;
    processor.wait();
    EXPECT_EQ(mac_lget(MAC_FRAME_ADDRESS), ticks);
}

}  // namespace
